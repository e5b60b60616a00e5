#include "mp4_remux.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/error.h"
#include "core/process_runner.h"

namespace gather {

namespace {

constexpr int kKeptErrorLines = 5;

// A path ffmpeg never takes for an option or a protocol.
QString file_url(const QString& path) {
    return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

}  // namespace

void remux_to_mp4(int source, const QString& target, std::function<qint64()> sign_of_life) {
    QStringList errors;
    core::ProcessSpec spec;
    spec.program = QStringLiteral("ffmpeg");
    // One video and one audio stream: data streams of a transport stream (timed ID3) have no place in MP4.
    spec.arguments = {QStringLiteral("-nostdin"),
                      QStringLiteral("-v"),
                      QStringLiteral("error"),
                      QStringLiteral("-y"),
                      QStringLiteral("-i"),
                      QStringLiteral("pipe:0"),
                      QStringLiteral("-c"),
                      QStringLiteral("copy"),
                      QStringLiteral("-movflags"),
                      QStringLiteral("+faststart"),
                      QStringLiteral("-f"),
                      QStringLiteral("mp4"),
                      file_url(target)};
    spec.on_stderr_line = [&errors](const QString& line) {
        if (errors.size() < kKeptErrorLines) errors << line;
    };
    spec.progress = std::move(sign_of_life);
    spec.stdin_fd = source;
    core::ProcessResult result;
    try {
        result = core::ProcessRunner(std::move(spec)).run();
    } catch (...) {
        // The runner has stopped ffmpeg by now: what it wrote is cut short.
        QFile::remove(target);
        throw;
    }
    if (result.ok()) return;
    QFile::remove(target);
    throw core::Error("ffmpeg could not remux into " + target.toStdString() + " (" +
                      result.describe().toStdString() +
                      "): " + errors.join(QStringLiteral(" | ")).toStdString());
}

}  // namespace gather
