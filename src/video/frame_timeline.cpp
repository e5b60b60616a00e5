#include "frame_timeline.h"

#include <algorithm>

namespace video {

FrameTimeline::FrameTimeline(AVRational frame_rate, int64_t first_frame, double speed)
    : frame_rate_(frame_rate), first_frame_(first_frame), next_(first_frame), speed_(speed) {}

// The speed divides the time in the stream's own units and drops the fraction, as ffmpeg's setpts does. A
// faster part is put on the grid by the frame rate filter, which rounds a time halfway between two frames up;
// a slower one by the encoder's constant rate, which rounds it down.
int64_t FrameTimeline::slot(int64_t pts, AVRational time_base) const {
    int64_t units = pts - first_pts_;
    if (speed_ != 1.0) units = int64_t(double(units) / speed_);
    const int64_t frames = units * time_base.num * frame_rate_.num;  // over `per_frame`
    const int64_t per_frame = int64_t(time_base.den) * frame_rate_.den;
    if (speed_ < 1.0) return (2 * frames - per_frame + 2 * per_frame - 1) / (2 * per_frame);
    return (2 * frames + per_frame) / (2 * per_frame);
}

int64_t FrameTimeline::arrive(int64_t pts, AVRational time_base) {
    if (!started_) {
        first_pts_ = pts;
        started_ = true;
        return 0;
    }
    return close(first_frame_ + slot(pts, time_base));
}

int64_t FrameTimeline::close(int64_t end) {
    const int64_t frames = std::max<int64_t>(end - next_, 0);
    next_ += frames;
    return frames;
}

int64_t FrameTimeline::end_frame(int64_t pts, AVRational time_base) const {
    return first_frame_ + slot(pts, time_base);
}

}  // namespace video
