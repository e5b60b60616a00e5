#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace video {

// A region to keep, in source pixels.
struct CropRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The options of one processing row that the pipeline reads when its chain starts.
struct VideoOptions {
    std::optional<CropRect> crop_rect;
    int remove_start = 0;  // whole seconds cut from the head
    int remove_end = 0;    // whole seconds cut from the tail
    bool mirrorx = false;
    QString watermark_filepath;
    QString watermark_position = QStringLiteral("left_top");
    double light = 1.0;
    double speed = 1.0;
    bool black = false;
    QString header_filepath;
    QString tailer_filepath;
    std::optional<qint64> music_id;  // nothing or 0: no music
    double music_volume = 0.3;       // the music's share of the mix
};

}  // namespace video
