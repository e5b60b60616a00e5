#pragma once

#include <QSize>
#include <QString>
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

}  // namespace video
