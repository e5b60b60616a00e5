/*
 * Refuses bad option values and output paths by throwing OptionError with a message in Chinese,
 * stopping at the first failure. check_options compares plain numbers with the ranges in the
 * header and looks at the crop rectangle only when one is set. chain_inputs gathers the files a
 * run reads, and check_output takes such a list and asks the file system whether the output is one
 * of them.
 */
#include "option_checks.h"

#include <filesystem>
#include <system_error>

#include "option_error.h"

namespace video {

namespace {

// NaN fails both comparisons, so it is refused with the rest.
bool within(double value, OptionRange range) {
    return value >= range.lowest && value <= range.highest;
}

void check_range(const char* label, double value, OptionRange range) {
    if (within(value, range)) return;
    throw OptionError(QStringLiteral("%1应在 %2 到 %3 之间，不是 %4")
                          .arg(QString::fromUtf8(label))
                          .arg(range.lowest)
                          .arg(range.highest)
                          .arg(value)
                          .toStdString());
}

void check_crop(const CropRect& rect) {
    // Width and height are tested first, so the subtractions work on positive sizes and no sum of
    // two large values can overflow. With x = 16000 a width of 384 passes (16000 <= 16000) and 385
    // fails (16000 <= 15999). The limit is kLargestPixel, not the size of the actual picture.
    const bool fits = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                      rect.x <= kLargestPixel - rect.width && rect.y <= kLargestPixel - rect.height;
    if (!fits)
        throw OptionError(QStringLiteral("裁剪区域 (%1, %2, %3, %4) 不在画面内")
                              .arg(rect.x)
                              .arg(rect.y)
                              .arg(rect.width)
                              .arg(rect.height)
                              .toStdString());
}

// Links, ".." and hard links all lead to the same file.
bool same_file(const QString& a, const QString& b) {
    // The error_code overload does not throw for a path that cannot be examined; such a pair
    // counts as different files.
    std::error_code error;
    return std::filesystem::equivalent(a.toStdU16String(), b.toStdU16String(), error) && !error;
}

}  // namespace

void check_options(const VideoOptions& options) {
    check_range("去掉片头秒数", options.remove_start, kCutSecondsRange);
    check_range("去掉片尾秒数", options.remove_end, kCutSecondsRange);
    check_range("画面亮度", options.light, kLightRange);
    check_range("播放速度", options.speed, kSpeedRange);
    check_range("背景音乐音量", options.music_volume, kMusicVolumeRange);
    if (options.crop_rect) check_crop(*options.crop_rect);
}

QStringList chain_inputs(const QString& source, const VideoOptions& options, const QString& music) {
    QStringList inputs{source};
    // An empty path means the part was not chosen.
    for (const QString& path :
         {options.header_filepath, options.tailer_filepath, options.watermark_filepath, music})
        if (!path.isEmpty()) inputs << path;
    return inputs;
}

void check_output(const QString& output, const QStringList& inputs) {
    // Compared by the file itself, not by its name: a missing output cannot be an input.
    for (const QString& input : inputs)
        if (same_file(output, input))
            throw OptionError(
                QStringLiteral("输出文件不能是输入文件：%1 就是 %2").arg(output, input).toStdString());
}

}  // namespace video
