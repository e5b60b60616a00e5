#include "frame_timeline.h"

#include <algorithm>
#include <cmath>

namespace video {

namespace {

// ffmpeg nudges an encoder time off a midpoint by this much before deciding on it.
constexpr double kMidpointNudge = 1.0 / (1 << 17);

}  // namespace

FrameTimeline::FrameTimeline(AVRational frame_rate, int64_t first_frame, double speed)
    : frame_rate_(frame_rate), first_frame_(first_frame), next_(first_frame), speed_(speed) {}

// The speed divides the time in the stream's own units and drops the fraction, as ffmpeg's setpts does.
int64_t FrameTimeline::units(int64_t pts) const {
    const int64_t since_first = pts - first_pts_;
    return speed_ != 1.0 ? int64_t(double(since_first) / speed_) : since_first;
}

// The time in output frames, over `per_frame`.
int64_t FrameTimeline::slot(int64_t pts, AVRational time_base) const {
    const int64_t frames = units(pts) * time_base.num * frame_rate_.num;
    const int64_t per_frame = int64_t(time_base.den) * frame_rate_.den;
    if (speed_ < 1.0) return (2 * frames - per_frame + 2 * per_frame - 1) / (2 * per_frame);
    return (2 * frames + per_frame) / (2 * per_frame);
}

int64_t FrameTimeline::arrive(int64_t pts, AVRational time_base) {
    if (!started_) {
        first_pts_ = pts;
        started_ = true;
    }
    if (speed_ < 1.0) return repeat(pts, time_base);
    // A faster part goes through the frame rate filter, which rounds a time halfway between two frames up;
    // a picture that shares its frame with a later one is dropped.
    return close(first_frame_ + slot(pts, time_base));
}

// A slower part reaches the encoder's constant rate as it is, which repeats a picture as ffmpeg's encoder
// loop decides it: by the drift of its time from the next output frame, with its thresholds.
int64_t FrameTimeline::repeat(int64_t pts, AVRational time_base) {
    const double at =
        double(first_frame_) +
        double(units(pts)) * time_base.num * frame_rate_.num / (double(time_base.den) * frame_rate_.den) +
        kMidpointNudge;
    double drift = at - double(next_);
    double delta = drift + 1.0;
    int64_t frames = 1;
    int64_t before = 0;  // repeats of the picture before this one
    if (drift < 0 && delta > 0) {
        drift = 0;
    } else if (delta < -1.1) {
        frames = 0;
    } else if (delta > 1.1) {
        frames = std::lrint(delta);
        if (drift > 1.1) before = std::llrint(drift - 0.6);
    }
    const int64_t previous = pending_ + before;
    pending_ = frames - before;
    next_ += frames;
    return previous;
}

int64_t FrameTimeline::close(int64_t end) {
    const int64_t frames = pending_ + std::max<int64_t>(end - next_, 0);
    next_ = std::max(next_, end);
    pending_ = 0;
    return frames;
}

int64_t FrameTimeline::end_frame(int64_t pts, AVRational time_base) const {
    return first_frame_ + slot(pts, time_base);
}

}  // namespace video
