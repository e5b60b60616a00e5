/*
 * Runs yt-dlp as a child process and learns how the download goes from its output lines: stdout
 * brings the percentages and the final path, stderr the error text. The line handlers write into
 * local variables of download(), which are read after run() has returned. Success takes both a
 * good process result and a reported path that exists; otherwise download() throws, with the
 * extractor's own error as the message where it gave one.
 */
#include "video_extractor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/console.h"
#include "core/error.h"
#include "core/log.h"
#include "core/os.h"
#include "core/process_error.h"
#include "core/process_runner.h"

namespace gather {

namespace {

// The line the extractor prints once the finished file has its final name.
const QString kSavedMarker = QStringLiteral("zadeviv-saved:");

// "[download]  27.9% of 3.58KiB at ..." with --newline.
const QRegularExpression kProgressLine(QStringLiteral("^\\[download\\]\\s+(\\d+(?:\\.\\d+)?)%"));

// The extractor asks to be told about its errors on its bug tracker; the operator only needs the cause.
QString readable_error(QString line) {
    // "ERROR: no video; please report this issue on ..." becomes "ERROR: no video".
    const qsizetype advice = line.indexOf(QStringLiteral("; please report this issue"));
    if (advice >= 0) line.truncate(advice);
    return line.trimmed();
}

}  // namespace

// An empty program name selects the platform's default.
VideoExtractor::VideoExtractor(ExtractorOptions options) : options_(std::move(options)) {
    if (options_.program.isEmpty()) options_.program = os::extractor_program();
}

QString VideoExtractor::download(const QString& link, const QString& folder, bool merge_parts,
                                 const PercentSink& on_percent) const {
    // --print makes yt-dlp quiet, so --progress is needed to keep the percentages coming, and
    // --newline puts each on a line of its own for the stdout handler. The marker tells the path
    // from other output.
    QStringList arguments = {QStringLiteral("--newline"),
                             QStringLiteral("--progress"),
                             QStringLiteral("--print"),
                             QStringLiteral("after_move:") + kSavedMarker + QStringLiteral("%(filepath)s"),
                             QStringLiteral("--paths"),
                             folder};
    if (merge_parts) arguments << QStringLiteral("--concat-playlist") << QStringLiteral("always");
    // Whatever the link looks like, it is never read as an option.
    arguments << QStringLiteral("--") << link;

    QString saved;
    QString error_line;
    int last_percent = -1;
    int last_shown = -1;
    core::ProcessSpec spec;
    spec.program = options_.program;
    spec.arguments = arguments;
    spec.stall_limit = options_.stall_limit;
    spec.on_stdout_line = [&](const QString& line) {
        if (line.startsWith(kSavedMarker)) {
            // A later marker line replaces an earlier one, so with several files the last path is
            // returned.
            saved = line.mid(kSavedMarker.size());
            return;
        }
        const QRegularExpressionMatch progress = kProgressLine.match(line);
        if (!progress.hasMatch()) return;
        // Fractions are cut off, so 27.1 and 27.9 both count as 27 and the second is dropped.
        const int percent = static_cast<int>(progress.captured(1).toDouble());
        if (percent == last_percent) return;
        last_percent = percent;
        if (on_percent) on_percent(percent);
        // A step of 0 would divide by zero in the next test.
        const int step = std::max(1, options_.percent_step);
        // on_percent hears each change, the console one per step: with a step of 10, 21 is shown,
        // 27 is not, and 30 is. A fall back to 0, as when another file starts, is shown again.
        if (last_shown >= 0 && percent / step == last_shown / step) return;
        last_shown = percent;
        print_console(QStringLiteral("下载进度 %1%：%2").arg(QString::number(percent), link));
    };
    spec.on_stderr_line = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("ERROR:")))
            error_line = readable_error(line);
        else
            logger::info(QStringLiteral("yt-dlp: ") + line);
    };

    core::ProcessResult result;
    try {
        result = core::ProcessRunner(spec).run();
    } catch (const core::ProcessStalled&) {
        print_console(QStringLiteral("视频下载长时间无响应，已停止：") + link);
        // Rethrown as it is, so a caller can still tell a stall from other errors.
        throw;
    }
    if (!result.ok()) {
        // A failure without an error line, such as a killed process, is described by its process
        // result instead.
        const QString reason =
            error_line.isEmpty() ? QStringLiteral("yt-dlp ended with ") + result.describe() : error_line;
        print_console(reason);
        throw core::Error(reason.toStdString());
    }
    // A good exit alone is not enough, since the caller is handed this path as a finished file.
    if (saved.isEmpty() || !QFileInfo::exists(saved))
        throw core::Error("yt-dlp reported no saved file for " + link.toStdString());
    print_console(QStringLiteral("下载视频完成：") + QFileInfo(saved).fileName());
    return QDir::cleanPath(saved);
}

}  // namespace gather
