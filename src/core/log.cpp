/*
 * Turns a message into a timestamped record and writes it to a descriptor; warnings and errors
 * also go to a file that is put aside after a day. The level functions all meet in record(), which
 * does its writing under the one lock of the shared state. Until setup() has named a folder,
 * records reach standard error alone. A failure with the file is reported on standard error and
 * not thrown to the caller.
 */
#include "log.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <mutex>

#include "console.h"
#include "error.h"

namespace logger {

namespace {

constexpr qint64 kRollSeconds = 86400;
constexpr int kKeptFiles = 10;
// The records name the folders and pages the operator works with: this user's alone.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

struct LogState {
    std::mutex lock;
    int stream_fd = STDERR_FILENO;
    QString dir;
    qint64 period_start = 0;  // Unix seconds at which the current file was begun
};

LogState& state() {
    static LogState the_state;
    return the_state;
}

// A short write goes on from where it stopped; an error ends the loop and the rest of the record
// is dropped.
void write_fd(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written <= 0) return;
        data += written;
        left -= written;
    }
}

QString file_path(const LogState& s) {
    return s.dir + QStringLiteral("/error");
}

void drop_oldest(const LogState& s) {
    // Counts dated files alone, not the current one: with 12 of them, the two earliest names are
    // removed and 10 stay.
    QDir dir(s.dir);
    // Dated names sort by date.
    QStringList dated = dir.entryList({QStringLiteral("error.*.log")}, QDir::Files, QDir::Name);
    while (dated.size() > kKeptFiles) dir.remove(dated.takeFirst());
}

// Called with the lock held, before a record is written to the file.
void roll_over_if_due(LogState& s, qint64 now) {
    // The age is measured only when a warning or error arrives. At 86399 seconds the file stays in
    // use, at 86400 it is moved.
    if (now - s.period_start < kRollSeconds) return;
    const QString current = file_path(s);
    if (QFile::exists(current)) {
        const QString stamp =
            QDateTime::fromSecsSinceEpoch(s.period_start).toString(QStringLiteral("yyyy-MM-dd"));
        const QString dated = s.dir + QStringLiteral("/error.") + stamp + QStringLiteral(".log");
        // QFile::rename refuses a name that is taken, so a file already dated that day has to go
        // first.
        QFile::remove(dated);
        if (!QFile::rename(current, dated))
            throw core::Error("cannot move log file aside to " + dated.toStdString());
    }
    // Reached only after a successful move; when the rename throws, the old start stays and the
    // next warning or error tries again.
    s.period_start = now;
    drop_oldest(s);
}

void record(const char* level, const QString& message) {
    LogState& s = state();
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray line =
        (now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ") +
         QLatin1String(level) + QStringLiteral(" - ") + without_controls(message, true) + QLatin1Char('\n'))
            .toUtf8();
    // One lock covers both outputs, so records from different threads do not mix and no two
    // threads roll the file over together.
    std::lock_guard guard(s.lock);
    write_fd(s.stream_fd, line);
    const bool to_file = std::strcmp(level, "DEBUG") != 0 && std::strcmp(level, "INFO") != 0;
    if (!to_file || s.dir.isEmpty()) return;
    try {
        roll_over_if_due(s, now.toSecsSinceEpoch());
        QFile file(file_path(s));
        if (!file.open(QIODevice::Append, kOwnerOnly))
            throw core::Error("cannot write log file " + file.fileName().toStdString());
        file.write(line);
    } catch (const std::exception& failure) {
        // Standard error is the console pane once the window is up.
        const QByteArray report = QByteArray("--- Logging error ---\n") + failure.what() + "\n";
        write_fd(STDERR_FILENO, report);
    }
}

}  // namespace

void setup(const QString& log_dir, int stream_fd) {
    if (!QDir().mkpath(log_dir)) throw core::Error("cannot create log folder " + log_dir.toStdString());
    LogState& s = state();
    std::lock_guard guard(s.lock);
    s.stream_fd = stream_fd;
    s.dir = log_dir;
    // Files written before they were made owner only.
    for (const QString& made : QDir(log_dir).entryList({QStringLiteral("error*")}, QDir::Files))
        QFile::setPermissions(log_dir + QLatin1Char('/') + made, kOwnerOnly);
    QFileInfo existing(file_path(s));
    // A leftover file counts from its last write: one last written two days ago is moved at the
    // next warning, under that day's date.
    s.period_start =
        existing.exists() ? existing.lastModified().toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
}

void debug(const QString& message) {
    record("DEBUG", message);
}
void info(const QString& message) {
    record("INFO", message);
}
void warning(const QString& message) {
    record("WARNING", message);
}
void error(const QString& message) {
    record("ERROR", message);
}

void warning_exception(const std::exception& failure, const QString& context) {
    QString text = QString::fromStdString(core::describe_exception(failure));
    if (!context.isEmpty()) text = context + QLatin1Char('\n') + text;
    warning(text);
}

}  // namespace logger
