#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "media_info.h"
#include "video_options.h"

namespace video {

struct ClipInput {
    QString path;
    MediaInfo info;
};

// Everything the chain needs, already resolved: an empty path or nothing means the step is skipped.
struct ChainInputs {
    ClipInput source;
    VideoOptions options;
    QString watermark_path;
    QSize watermark_size;
    std::pair<QString, QString> watermark_pos{QStringLiteral("left"), QStringLiteral("top")};
    QString bgm_path;
    std::optional<ClipInput> header;
    std::optional<ClipInput> tailer;
};

// One ffmpeg run: its arguments (no program name), what it reads and what it will write. The output is
// an MP4 whatever the file's name.
struct EncodeJob {
    QStringList arguments;
    QStringList inputs;  // the files read, in ffmpeg's input order (the source first)
    qint64 total_frames = 0;
    int width = 0;
    int height = 0;
    bool has_audio = false;
};

// Builds the single filter graph of the whole chain. Pure: reads no file and starts nothing.
// Throws core::Error for options that leave no video (a cut longer than the source, a speed of 0).
EncodeJob build_encode_job(const ChainInputs& inputs, const QString& dst_video_filename);

}  // namespace video
