#pragma once

#include "av_handles.h"
#include "sound_block.h"

namespace video {

// Brings decoded sound of any layout, format and rate to stereo planar float at one rate (libswresample).
class SoundConverter {
  public:
    explicit SoundConverter(int sample_rate) : rate_(sample_rate) {}
    // The frame's samples converted; some may come out with a later frame.
    SoundBlock convert(const AVFrame& frame);
    // What the resampler still holds at the end.
    SoundBlock flush();

  private:
    SoundBlock run(const uint8_t** input, int count, int capacity);

    int rate_;
    ResamplerPtr resampler_;
};

}  // namespace video
