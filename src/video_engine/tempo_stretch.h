#pragma once

#include <cstdint>
#include <vector>

#include "sound_block.h"

namespace video {

// Plays sound `speed` times faster at the same pitch, as ffmpeg's atempo does: overlapping windows of about
// 46 ms are taken from the input at `speed` times the output's pace, each shifted within a few ms to where it
// best continues the last one (WSOLA), and added up under a Hann window. The result is the input's length
// divided by the speed, to the sample.
class TempoStretch {
  public:
    TempoStretch(double speed, int sample_rate);
    SoundBlock push(const SoundBlock& input);
    // The rest, once the input has ended.
    SoundBlock finish();

  private:
    bool ready_for_next() const;
    int64_t best_start(int64_t nominal) const;
    void add_window(int64_t start, SoundBlock& out);
    float mono(int64_t at) const;

    double speed_;
    int window_;
    int hop_;
    int search_;
    std::vector<float> hann_;
    SoundBlock input_;
    int64_t input_base_ = 0;  // input sample number of input_'s first sample
    int64_t received_ = 0;
    SoundBlock sum_;  // the overlap still to be completed
    int64_t frames_ = 0;
    int64_t previous_ = 0;  // where the last window started in the input
    int64_t produced_ = 0;
};

}  // namespace video
