#include "frame_bar.h"

#include <algorithm>

namespace video {

namespace {
const QString kBar = QStringLiteral("t");
}

FrameBar::FrameBar(ProgressLogger& logger, qint64 total)
    : logger_(logger), total_(std::max<qint64>(total, 1)) {
    logger_.bars_callback(kBar, QStringLiteral("total"), double(total_), 0);
}

void FrameBar::feed(const QString& progress_line) {
    if (!progress_line.startsWith(QLatin1String("frame="))) return;
    bool ok = false;
    const qint64 frames = progress_line.mid(6).trimmed().toLongLong(&ok);
    // The frame count is an estimate from durations; the bar never runs past its end before the encoder ends.
    if (ok) reached(frames);
}

void FrameBar::reached(qint64 frames) {
    written_ = frames;
    move_to(std::min(frames, total_));
}

void FrameBar::finish() {
    move_to(total_);
}

void FrameBar::move_to(qint64 index) {
    if (index == index_) return;
    logger_.bars_callback(kBar, QStringLiteral("index"), double(index), double(index_));
    index_ = index;
}

}  // namespace video
