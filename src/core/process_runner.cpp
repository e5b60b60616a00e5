/*
 * Runs a child process by polling. Each turn of run() waits briefly for output, passes it through
 * drain() to the handlers of the spec, then checks the stall limit and the overall limit. Handlers
 * and `progress` run on the thread that called run(), between two checks, so a slow one delays
 * both limits. An exception from a handler leaves run() at once, and the destructor then kills the
 * group. `pid_` is set only after a good start, and kill_group() does nothing before that.
 */
#include "process_runner.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>

#include "os.h"
#include "process_error.h"

namespace core {

namespace {

constexpr std::chrono::milliseconds kLongestPoll{100};
constexpr int kReapMs = 5000;

// Four significant digits at most: 1500 ms gives "1.5 s", 120000 ms gives "120 s".
std::string seconds_text(std::chrono::milliseconds limit) {
    return QString::number(double(limit.count()) / 1000.0, 'g', 4).toStdString() + " s";
}

}  // namespace

QString ProcessResult::describe() const {
    if (signal != 0) return QStringLiteral("killed by signal ") + os::signal_name(signal);
    return QStringLiteral("exit code %1").arg(exit_code);
}

ProcessRunner::ProcessRunner(ProcessSpec spec) : spec_(std::move(spec)) {}

// Closes a descriptor that run() never got to, and ends a child still running because run() was
// left by an exception. The wait collects the killed child, for at most kReapMs.
ProcessRunner::~ProcessRunner() {
    close_stdin_fd();
    if (process_.state() == QProcess::NotRunning) return;
    kill_group();
    process_.waitForFinished(kReapMs);
}

void ProcessRunner::close_stdin_fd() {
    if (spec_.stdin_fd >= 0) ::close(spec_.stdin_fd);
    // Descriptor numbers are reused, so a second close could hit one opened since; -1 makes later
    // calls do nothing.
    spec_.stdin_fd = -1;
}

void ProcessRunner::kill_group() {
    // On POSIX, group 0 means the caller's own group, so a child that never started must not get
    // this far.
    if (pid_ > 0) os::kill_process_group(pid_);
}

// Returns whether new bytes came, which run() takes as a sign of life. `pending` carries an
// unfinished line to the next call: "ab\r\ncd" hands over "ab", drops the empty piece between \r
// and \n, and keeps "cd".
bool ProcessRunner::drain(QProcess::ProcessChannel channel, QByteArray& pending, bool flush) {
    process_.setReadChannel(channel);
    const QByteArray fresh = process_.readAll();
    process_.setReadChannel(QProcess::StandardOutput);
    if (channel == QProcess::StandardOutput && spec_.on_stdout_data) {
        if (!fresh.isEmpty()) spec_.on_stdout_data(fresh);
        return !fresh.isEmpty();
    }
    pending += fresh;
    const auto& handler = channel == QProcess::StandardOutput ? spec_.on_stdout_line : spec_.on_stderr_line;
    qsizetype start = 0;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        // Splitting comes before decoding: no multi-byte UTF-8 character contains these two bytes,
        // so one cut by a read is whole again once its line is complete.
        if (pending[i] != '\n' && pending[i] != '\r') continue;
        if (i > start && handler) handler(QString::fromUtf8(pending.constData() + start, i - start));
        start = i + 1;
    }
    pending.remove(0, start);
    if (flush && !pending.isEmpty()) {
        if (handler) handler(QString::fromUtf8(pending));
        pending.clear();
    }
    return !fresh.isEmpty();
}

ProcessResult ProcessRunner::run() {
    process_.setProgram(spec_.program);
    process_.setArguments(spec_.arguments);
    if (!spec_.working_dir.isEmpty()) process_.setWorkingDirectory(spec_.working_dir);
    process_.setStandardInputFile(QProcess::nullDevice());
    os::lead_own_process_group(process_, spec_.stdin_fd);
    process_.start(QIODevice::ReadOnly);
    const bool started = process_.waitForStarted(-1);
    // Comes before the check so that a failed start gives up the descriptor too.
    close_stdin_fd();
    if (!started)
        throw ProcessError("cannot start " + spec_.program.toStdString() + ": " +
                           process_.errorString().toStdString());
    pid_ = process_.processId();

    // A quarter of the stall limit, within 1 to 100 ms: 2 minutes gives 100 ms, 200 ms gives 50
    // ms, and 2 ms divides to 0 and is raised to 1.
    const auto poll = std::clamp(spec_.stall_limit / 4, std::chrono::milliseconds(1), kLongestPoll);
    QElapsedTimer whole;
    QElapsedTimer quiet;
    whole.start();
    quiet.start();
    qint64 progress = spec_.progress ? spec_.progress() : 0;
    QByteArray out;
    QByteArray err;
    for (;;) {
        process_.waitForReadyRead(int(poll.count()));
        // Read before draining: once the child is seen to have ended, this turn still collects its
        // last output and flushes a final line without an end.
        const bool running = process_.state() != QProcess::NotRunning;
        bool alive = drain(QProcess::StandardOutput, out, !running);
        // drain() stands left of the || so that standard error is read even when standard output
        // already showed life.
        alive = drain(QProcess::StandardError, err, !running) || alive;
        if (!running) break;
        if (spec_.progress) {
            const qint64 now = spec_.progress();
            alive = alive || now != progress;
            progress = now;
        }
        if (alive) quiet.restart();
        if (quiet.elapsed() > spec_.stall_limit.count()) {
            kill_group();
            process_.waitForFinished(kReapMs);
            throw ProcessStalled(spec_.program.toStdString() + " showed no output and no progress for " +
                                 seconds_text(spec_.stall_limit) + " and was stopped");
        }
        if (spec_.overall_limit && whole.elapsed() > spec_.overall_limit->count()) {
            kill_group();
            process_.waitForFinished(kReapMs);
            throw ProcessOverran(spec_.program.toStdString() + " ran longer than " +
                                 seconds_text(*spec_.overall_limit) + " and was stopped");
        }
    }
    // Whatever the child left running in its group goes with it.
    kill_group();
    ProcessResult result;
    // On Unix, Qt gives the signal number as the exit code of a child ended by a signal;
    // `exit_code` then stays 0.
    if (process_.exitStatus() == QProcess::CrashExit)
        result.signal = process_.exitCode();
    else
        result.exit_code = process_.exitCode();
    return result;
}

}  // namespace core
