/*
 * Runs an external program to its end in the calling thread and turns a failed start, a crash or a
 * non-zero exit code into core::Error. Both runners share the same start and finish helpers and
 * differ only in how standard output is delivered: whole at the end, or line by line while the
 * program works. The waits have no time limit, so the caller blocks as long as the program runs.
 */
#include "process_run.h"

#include <QProcess>

#include "core/error.h"

namespace video {

namespace {

// Enough of standard error to say why the tool failed.
constexpr qsizetype kErrorTail = 2000;

void start_or_throw(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setProgram(program);
    process.setArguments(arguments);
    // A program that reads standard input gets end of file at once instead of waiting for keys.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw core::Error("cannot start " + program.toStdString() + ": " +
                          process.errorString().toStdString());
}

void finish_or_throw(QProcess& process, const QString& program) {
    process.waitForFinished(-1);
    // The exit code means nothing after a crash, so the exit status is tested as well.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return;
    const QString errors = QString::fromUtf8(process.readAllStandardError()).right(kErrorTail).trimmed();
    throw core::Error(program.toStdString() + " failed (exit " + std::to_string(process.exitCode()) +
                      "): " + errors.toStdString());
}

// A read may stop in the middle of a line: "a\nb" delivers "a" and keeps "b" in pending for the
// next call. Keeping bytes until the newline also means a UTF-8 character split between two reads
// is decoded whole.
void drain_lines(QProcess& process, QByteArray& pending, const std::function<void(const QString&)>& on_line) {
    pending += process.readAllStandardOutput();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        on_line(QString::fromUtf8(pending.left(end)).trimmed());
        pending.remove(0, end + 1);
    }
}

}  // namespace

QString local_file_url(const QString& path) {
    return QStringLiteral("file:") + path;
}

QByteArray run_program(const QString& program, const QStringList& arguments) {
    QProcess process;
    start_or_throw(process, program, arguments);
    process.waitForFinished(-1);
    const QByteArray output = process.readAllStandardOutput();
    finish_or_throw(process, program);
    return output;
}

void run_program_lines(const QString& program, const QStringList& arguments,
                       const std::function<void(const QString&)>& on_line) {
    QProcess process;
    start_or_throw(process, program, arguments);
    QByteArray pending;
    while (process.waitForReadyRead(-1)) drain_lines(process, pending, on_line);
    // Picks up output still buffered when the wait ended; what then remains in pending is a last
    // line without a newline.
    drain_lines(process, pending, on_line);
    if (!pending.isEmpty()) on_line(QString::fromUtf8(pending).trimmed());
    finish_or_throw(process, program);
}

}  // namespace video
