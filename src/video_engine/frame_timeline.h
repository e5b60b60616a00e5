#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>

namespace video {

// Puts the pictures of one part on the output's frame grid as ffmpeg does: each picture's time from the
// part's first, divided by the speed, decides which output frames show it, so a faster part drops pictures
// and a slower one repeats them.
class FrameTimeline {
  public:
    FrameTimeline(AVRational frame_rate, int64_t first_frame, double speed);
    // A picture at `pts` (in `time_base`) has come: the output frames the picture before it fills.
    int64_t arrive(int64_t pts, AVRational time_base);
    // The output frames the last picture fills up to output frame `end` (excluded).
    int64_t close(int64_t end);
    // The output frame number a part ending at `pts` (after its last picture) ends on.
    int64_t end_frame(int64_t pts, AVRational time_base) const;

  private:
    int64_t units(int64_t pts) const;
    int64_t slot(int64_t pts, AVRational time_base) const;
    int64_t repeat(int64_t pts, AVRational time_base);

    AVRational frame_rate_;
    int64_t first_frame_;
    int64_t next_;
    double speed_;
    int64_t pending_ = 0;  // output frames the last picture has been given and not yet handed out
    int64_t first_pts_ = 0;
    bool started_ = false;
};

}  // namespace video
