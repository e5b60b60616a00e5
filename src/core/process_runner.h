#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace core {

// What to run and how long it may take.
struct ProcessSpec {
    QString program;
    QStringList arguments;  // passed as they are: no shell ever sees them
    QString working_dir;    // empty: this program's own
    // Each line of output as it comes, without its end ("\n", "\r" or both); empty lines are dropped.
    std::function<void(const QString&)> on_stdout_line;
    std::function<void(const QString&)> on_stderr_line;
    // Standard output as raw bytes instead of lines, for binary output (decoded pictures, say).
    std::function<void(const QByteArray&)> on_stdout_data;
    // No output and no change of `progress` for this long: the child is taken for hung.
    std::chrono::milliseconds stall_limit = std::chrono::minutes(2);
    // The whole run may not last longer; nothing: as long as the child shows life.
    std::optional<std::chrono::milliseconds> overall_limit;
    // Polled while the child is silent, e.g. the size of the file it writes; a new value counts as life.
    std::function<qint64()> progress;
    // A descriptor the child reads as its standard input (one end of a socket pair, say) instead of the null
    // device; run() closes this copy once the child holds its own, so the writer sees the child's end.
    int stdin_fd = -1;
};

// How the child ended.
struct ProcessResult {
    int exit_code = 0;  // meaningful when signal is 0
    int signal = 0;     // the signal that ended the child, 0 after a normal exit

    bool ok() const { return signal == 0 && exit_code == 0; }
    // "exit code 3" or "killed by signal SIGKILL".
    QString describe() const;
};

// Runs one child process to its end. The child leads its own process group and dies with this program, so
// whatever it starts in turn is stopped with it: on a stall, past the overall limit, and when the runner is
// destroyed (a line handler that throws ends the run that way).
class ProcessRunner {
  public:
    explicit ProcessRunner(ProcessSpec spec);
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // Blocks until the child ends and returns how; a non-zero exit is a result, not an error.
    // Throws ProcessError when it cannot start, ProcessStalled or ProcessOverran when it was stopped.
    ProcessResult run();

  private:
    bool drain(QProcess::ProcessChannel channel, QByteArray& pending, bool flush);
    void kill_group();
    void close_stdin_fd();

    ProcessSpec spec_;
    QProcess process_;
    qint64 pid_ = 0;
};

}  // namespace core
