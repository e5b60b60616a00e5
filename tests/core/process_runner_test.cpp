/*
 * Runs real `sh` children through ProcessRunner and checks what a caller gets back: output by line
 * or as raw bytes, an exit code or signal as a plain result, and exceptions for a failed start, a
 * stall, an overrun or a throwing handler. The script tests start from shell(), set handlers and
 * limits on the spec and move it into a runner. Where a run is cut short, the script reports
 * process ids and ends_soon() polls /proc for them, so the tests depend on a Linux-style /proc.
 */
#include "core/process_runner.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "core/process_error.h"

using core::ProcessRunner;
using core::ProcessSpec;

namespace {

// The script travels as one argument to `sh -c`, so it needs no extra quoting, and `$$` inside it
// is the pid of the child itself. Handlers and limits keep their defaults until the test sets
// them.
ProcessSpec shell(const QString& script) {
    ProcessSpec spec;
    spec.program = QStringLiteral("sh");
    spec.arguments = {QStringLiteral("-c"), script};
    return spec;
}

// True once the process is gone or only a zombie waiting for its reaper; gives it a few seconds.
bool ends_soon(qint64 pid) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A pid that has been reaped has no entry in /proc, so a failed open means the process is
        // gone.
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray fields = stat.readAll();
        // The state letter follows the command name, which stands in parentheses and may hold
        // spaces or a `)` of its own, hence the search from the end. In `42 (sh) Z 1` the last `)`
        // is at 6 and the state at 8. If the process vanishes between open and read, the empty
        // data matches nothing and the next round's open fails.
        if (fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z") return true;
        QThread::msleep(20);
    }
    return false;
}

TEST(ProcessRunnerTest, HandsOverLinesOfBothStreamsFromTheWorkingFolder) {
    QTemporaryDir dir;
    QStringList out;
    QStringList err;
    // The second printf sends a, CR, b, CR LF, LF, last. A lone CR ends a line, CR LF counts as
    // one ending, the blank line is dropped, and text without a final newline is still handed over
    // when the stream ends.
    ProcessSpec spec =
        shell(QStringLiteral("pwd; echo warn >&2; printf 'a\\rb\\r\\n\\nlast'; printf 'tail' >&2"));
    spec.working_dir = dir.path();
    spec.on_stdout_line = [&out](const QString& line) { out << line; };
    spec.on_stderr_line = [&err](const QString& line) { err << line; };
    const core::ProcessResult result = ProcessRunner(std::move(spec)).run();
    EXPECT_TRUE(result.ok());
    // `pwd` may print the resolved folder when the temporary path goes through a symbolic link, so
    // the canonical path is expected.
    EXPECT_EQ(out, (QStringList{QFileInfo(dir.path()).canonicalFilePath(), "a", "b", "last"}));
    EXPECT_EQ(err, (QStringList{"warn", "tail"}));
}

TEST(ProcessRunnerTest, RawOutputKeepsEveryByte) {
    QByteArray out;
    ProcessSpec spec = shell(QStringLiteral("printf 'x\\r\\n\\000\\377y'"));
    spec.on_stdout_data = [&out](const QByteArray& data) { out += data; };
    ProcessRunner(std::move(spec)).run();
    // The length is explicit because the literal holds a zero byte, where a plain conversion would
    // stop: x, CR, LF, NUL, 0xFF and y make 6.
    EXPECT_EQ(out, QByteArray("x\r\n\0\377y", 6));
}

TEST(ProcessRunnerTest, TheChildReadsTheGivenDescriptorAndTheWriterSeesItGo) {
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    // The bytes wait in the socket buffer until the child starts, and `head -c 3` exits after them
    // without needing end of file. MSG_NOSIGNAL turns a send without a reader into -1; otherwise
    // SIGPIPE would end the test program.
    ASSERT_EQ(::send(sockets[0], "fed", 3, MSG_NOSIGNAL), 3);
    QByteArray out;
    ProcessSpec spec = shell(QStringLiteral("head -c 3"));
    // This end passes to the runner: the test closes only sockets[0], and its last send can fail
    // only if no copy of sockets[1] is still open.
    spec.stdin_fd = sockets[1];
    spec.on_stdout_data = [&out](const QByteArray& data) { out += data; };
    EXPECT_TRUE(ProcessRunner(std::move(spec)).run().ok());
    EXPECT_EQ(out, QByteArray("fed"));
    // The runner kept no copy of the child's end: with the child gone nobody reads, and a writer is told so
    // instead of waiting for ever.
    EXPECT_EQ(::send(sockets[0], "x", 1, MSG_NOSIGNAL), -1);
    ::close(sockets[0]);
}

TEST(ProcessRunnerTest, ExitCodesAndSignalsAreResults) {
    struct Case {
        QString script;
        int exit_code;
        int signal;
        QString text;
    };
    const Case cases[] = {{"exit 0", 0, 0, "exit code 0"},
                          {"exit 3", 3, 0, "exit code 3"},
                          {"kill -TERM $$", 0, SIGTERM, "killed by signal SIGTERM"},
                          {"kill -KILL $$", 0, SIGKILL, "killed by signal SIGKILL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        const core::ProcessResult result = ProcessRunner(shell(c.script)).run();
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.signal, c.signal);
        // A killed child reports exit code 0, so ok() has to look at the signal too: `kill -TERM
        // $$` gives 0 and SIGTERM, which is not ok.
        EXPECT_EQ(result.ok(), c.exit_code == 0 && c.signal == 0);
        EXPECT_EQ(result.describe(), c.text);
    }
}

TEST(ProcessRunnerTest, AProgramThatCannotStartIsAnError) {
    ProcessSpec spec;
    // The path is the program itself rather than a script for shell(): `sh` would start and report
    // the missing command as exit code 127, an ordinary result.
    spec.program = QStringLiteral("/no/such/program");
    EXPECT_THROW(ProcessRunner(std::move(spec)).run(), core::ProcessError);
}

// A child quieter than the stall limit between signs of life runs to its end, however long it takes.
TEST(ProcessRunnerTest, OutputOrProgressKeepsASlowChildAlive) {
    QTemporaryDir dir;
    const QString grown = dir.filePath(QStringLiteral("grown"));
    struct Case {
        const char* name;
        QString script;
        bool probe;
    };
    // Twenty rounds of 0.1 s take at least 2 s, twice the stall limit of 1000 ms, so the runs
    // succeed only if each sign of life restarts the count.
    const Case cases[] = {
        {"output", "for i in $(seq 20); do echo $i; sleep 0.1; done", false},
        {"progress", "for i in $(seq 20); do echo $i >> '" + grown + "'; sleep 0.1; done", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int lines = 0;
        ProcessSpec spec = shell(c.script);
        spec.stall_limit = std::chrono::milliseconds(1000);
        spec.on_stdout_line = [&lines](const QString&) { ++lines; };
        // The second script prints nothing, so the growing file size is its only sign of life.
        if (c.probe) spec.progress = [&grown] { return QFileInfo(grown).size(); };
        EXPECT_TRUE(ProcessRunner(std::move(spec)).run().ok());
        EXPECT_EQ(lines, c.probe ? 0 : 20);
    }
}

// Each script prints the pid of a grandchild that would outlive it, then goes quiet or keeps chattering.
TEST(ProcessRunnerTest, AStoppedChildTakesItsWholeGroupAlong) {
    struct Case {
        const char* name;
        QString script;
        std::chrono::milliseconds stall;
        std::optional<std::chrono::milliseconds> overall;
        bool stalled;
    };
    // The silent case can only stall. In the chatty one a dot every 0.05 s stays far below the
    // 5000 ms stall limit, so the overall limit of 500 ms is what ends it.
    const Case cases[] = {
        {"silent", "sleep 60 & echo $!; wait", std::chrono::milliseconds(500), std::nullopt, true},
        {"chatty past its limit", "sleep 60 & echo $!; while :; do echo .; sleep 0.05; done",
         std::chrono::milliseconds(5000), std::chrono::milliseconds(500), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 grandchild = 0;
        ProcessSpec spec = shell(c.script);
        spec.stall_limit = c.stall;
        spec.overall_limit = c.overall;
        spec.on_stdout_line = [&grandchild](const QString& line) {
            // Only the first line is a pid; a later "." would convert to 0 and wipe it out.
            if (!grandchild) grandchild = line.toLongLong();
        };
        ProcessRunner runner(std::move(spec));
        if (c.stalled)
            EXPECT_THROW(runner.run(), core::ProcessStalled);
        else
            EXPECT_THROW(runner.run(), core::ProcessOverran);
        ASSERT_GT(grandchild, 0);
        // The grandchild sleeps for 60 s and ends_soon() gives up after 5 s, so true means it was
        // ended early. The runner is still in scope, so its destructor has no part in this.
        EXPECT_TRUE(ends_soon(grandchild));
    }
}

TEST(ProcessRunnerTest, AThrowingHandlerEndsTheRunAndTheGroup) {
    qint64 child = 0;
    qint64 grandchild = 0;
    ProcessSpec spec = shell(QStringLiteral("sleep 60 & echo $$ $!; sleep 60"));
    // The script's one line holds the pids of the shell and its background sleep. They are stored
    // before the throw, since the checks below need them.
    spec.on_stdout_line = [&](const QString& line) {
        child = line.section(' ', 0, 0).toLongLong();
        grandchild = line.section(' ', 1, 1).toLongLong();
        throw std::runtime_error("job cancelled");
    };
    EXPECT_THROW(ProcessRunner(std::move(spec)).run(), std::runtime_error);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(ends_soon(child));
    EXPECT_TRUE(ends_soon(grandchild));
}

TEST(ProcessRunnerDeathTest, TheChildDiesWithThisProgram) {
    // The dying program is a fresh run of this binary: it finds the file by its parent's pid.
    const auto pid_file = [](qint64 test_pid) {
        return QDir::temp().filePath(QStringLiteral("runner-death-%1").arg(test_pid));
    };
    // A file left by an earlier run under the same pid would end the wait below before the new
    // child has written its own.
    QFile::remove(pid_file(QCoreApplication::applicationPid()));
    // The runner works on a thread of its own, as in a job; the program then ends without any clean-up.
    EXPECT_EXIT(
        {
            const QString path = pid_file(::getppid());
            std::thread([path] {
                // The pid is written aside and moved into place, so the waiting loop cannot see a
                // file that exists but is still empty. `exec` then lets sleep take over the
                // shell's pid, which keeps the recorded number valid.
                ProcessRunner(
                    shell(QStringLiteral("echo $$ > '%1.tmp'; mv '%1.tmp' '%1'; exec sleep 60").arg(path)))
                    .run();
            }).detach();
            while (!QFileInfo::exists(path)) QThread::msleep(10);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    QFile file(pid_file(QCoreApplication::applicationPid()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    file.remove();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(ends_soon(child));
}

}  // namespace
