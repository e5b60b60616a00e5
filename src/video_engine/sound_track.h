#pragma once

#include "av_handles.h"
#include "sound_block.h"

namespace video {

class Mp4Writer;

// The output's sound: samples of every part one after another, handed to the encoder in its frame size.
class SoundTrack {
  public:
    explicit SoundTrack(Mp4Writer& writer);
    void add(const SoundBlock& block);
    // Silence up to sample number `end` of the output (nothing when it is there already).
    void silence_until(int64_t end);
    int64_t samples() const { return written_ + int64_t(pending_.size()); }
    // Encodes what is left.
    void finish();

  private:
    void encode(size_t count);

    Mp4Writer& writer_;
    size_t frame_size_;
    SoundBlock pending_;
    int64_t written_ = 0;
    FramePtr frame_ = make_frame();
};

}  // namespace video
