/*
 * Finds the chromedriver processes that are direct children of this process by reading Linux's
 * /proc, and can close the browsers behind them. Closing goes through each driver's own HTTP
 * interface first and then ends the driver by signal.
 */
#include "browser_processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "browser/wire_client.h"

namespace sites {

namespace {

// The --port=N a chromedriver was started with, or 0.
int port_of(const QString& pid) {
    // Arguments in cmdline are separated by NUL bytes. From --port=9515 the first 7 characters are
    // dropped, leaving 9515.
    QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& argument : cmdline.readAll().split('\0'))
        if (argument.startsWith("--port=")) return argument.mid(7).toInt();
    return 0;
}

}  // namespace

std::vector<DriverProcess> chromedriver_processes() {
    const QString own = QString::number(::getpid());
    std::vector<DriverProcess> found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // Directories that are not processes, and processes that ended since the listing, have no
        // readable stat and are skipped.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (comm) state ppid ..."
        const QString line = QString::fromUtf8(stat.readAll());
        // The name may itself contain spaces or parentheses, so it ends at the last one. In "77
        // (chromedriver) S 12", skipping two characters from there makes rest[0] the state S and
        // rest[1] the parent 12.
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QString comm =
            line.mid(line.indexOf(QLatin1Char('(')) + 1, close - line.indexOf(QLatin1Char('(')) - 1);
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        // State Z is a process that has exited but not been reaped, so it does not count as
        // running.
        if (comm == QStringLiteral("chromedriver") && rest.size() > 1 && rest[0] != QStringLiteral("Z") &&
            rest[1] == own)
            found.push_back({pid.toInt(), port_of(pid)});
    }
    return found;
}

int chromedriver_children() {
    return static_cast<int>(chromedriver_processes().size());
}

QStringList close_left_open_browsers() {
    QStringList addresses;
    for (const DriverProcess& process : chromedriver_processes()) {
        try {
            browser::WireClient client("http://127.0.0.1:" + std::to_string(process.port));
            for (const auto& session : client.get("/sessions")) {
                const std::string path = "/session/" + session.value("id", std::string());
                // The address has to be read before the session is removed, since it can't be
                // asked for afterwards.
                addresses << QString::fromStdString(client.get(path + "/url").get<std::string>());
                client.remove(path);
            }
        } catch (const std::exception&) {
            // A chromedriver that does not answer is ended below all the same.
        }
        ::kill(process.pid, SIGTERM);
        ::waitpid(process.pid, nullptr, 0);
    }
    return addresses;
}

}  // namespace sites
