/*
 * Finds processes by reading /proc and ends browsers that a test left open. The searches share one
 * listing of pids and one parser of the stat file, and they keep no state between calls. A process
 * may exit between being listed and being read; it then parses as an empty record, which does not
 * count as live. Results are therefore a snapshot that can be out of date on return.
 */
#include "browser_processes.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

#include "browser/live_browsers.h"
#include "browser/wire_client.h"

namespace test_support {

namespace {

struct ProcessStat {
    QString comm;
    QString state;
    int parent = 0;
    int group = 0;
    // An empty name means the stat file could not be read or parsed. State Z is a zombie, which
    // has ended but still has its entry until its parent collects it.
    bool live() const { return !comm.isEmpty() && state != QStringLiteral("Z"); }
};

// "pid (comm) state ppid pgrp ..." of /proc/PID/stat.
ProcessStat stat_of(int pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QString line = QString::fromUtf8(stat.readAll());
    const qsizetype open = line.indexOf(QLatin1Char('('));
    // The name may itself hold spaces and parentheses, so it ends at the last closing one. From
    // "12 (a) b) S 7 12" the name is "a) b", and the rest splits into state S, parent 7 and group
    // 12.
    const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
    const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
    if (open < 0 || rest.size() < 3) return {};
    return {line.mid(open + 1, close - open - 1), rest[0], rest[1].toInt(), rest[2].toInt()};
}

std::vector<int> all_pids() {
    std::vector<int> pids;
    // Entries of /proc that are not numbers convert to 0 and are dropped.
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (const int pid = name.toInt(); pid > 0) pids.push_back(pid);
    return pids;
}

// The --port=N a chromedriver was started with, or 0.
int port_of(int pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return 0;
    // Arguments in cmdline are separated by NUL bytes; 7 is the length of "--port=", so
    // "--port=4444" gives 4444.
    for (const QByteArray& argument : cmdline.readAll().split('\0'))
        if (argument.startsWith("--port=")) return argument.mid(7).toInt();
    return 0;
}

}  // namespace

std::vector<DriverProcess> chromedriver_processes() {
    const int own = ::getpid();
    std::vector<DriverProcess> found;
    for (const int pid : all_pids()) {
        // The match is on the grandparent: this process, then the guard, then chromedriver. A
        // chromedriver started directly by this process, or by some other program, is not counted.
        const ProcessStat process = stat_of(pid);
        // Each chromedriver runs under a guard process of ours.
        if (process.comm == QStringLiteral("chromedriver") && process.live() && process.parent > 0 &&
            stat_of(process.parent).parent == own)
            found.push_back({pid, port_of(pid)});
    }
    return found;
}

std::vector<int> processes_naming(const QString& text) {
    const QByteArray needle = text.toUtf8();
    std::vector<int> found;
    for (const int pid : all_pids()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle) && stat_of(pid).live())
            found.push_back(pid);
    }
    return found;
}

std::vector<int> processes_in_group(int group) {
    std::vector<int> found;
    for (const int pid : all_pids())
        if (const ProcessStat process = stat_of(pid); process.live() && process.group == group)
            found.push_back(pid);
    return found;
}

std::vector<int> descendants_of(int pid) {
    std::vector<int> found;
    std::vector<int> parents{pid};
    const std::vector<int> pids = all_pids();
    // Walks the tree with a stack of parents still to be searched. With 10 as the parent of 11 and
    // 11 as the parent of 12, it finds 11, pushes it, then finds 12. The starting pid is not in
    // the result.
    while (!parents.empty()) {
        const int parent = parents.back();
        parents.pop_back();
        for (const int candidate : pids)
            if (const ProcessStat process = stat_of(candidate); process.live() && process.parent == parent) {
                found.push_back(candidate);
                parents.push_back(candidate);
            }
    }
    return found;
}

int group_of(int pid) {
    return stat_of(pid).group;
}

int chromedriver_children() {
    return static_cast<int>(chromedriver_processes().size());
}

QStringList close_left_open_browsers() {
    QStringList addresses;
    for (const DriverProcess& process : chromedriver_processes()) {
        // The try sits inside the loop so that one driver that fails does not stop the others from
        // being asked; addresses already gathered from it are kept.
        try {
            browser::WireClient client("http://127.0.0.1:" + std::to_string(process.port));
            for (const auto& session : client.get("/sessions"))
                addresses << QString::fromStdString(
                    client.get("/session/" + session.value("id", std::string()) + "/url").get<std::string>());
        } catch (const std::exception&) {
            // A chromedriver that does not answer is ended below all the same.
        }
    }
    // This comes after the loop because a browser can only report its address while its driver
    // still runs.
    browser::end_all_browsers();
    return addresses;
}

}  // namespace test_support
