#pragma once

#include <memory>

#include "clip_decoder.h"
#include "sound_converter.h"

namespace video {

// The background music, decoded as it is needed and laid under the main part's sound from its start:
// scaled by its volume and cut at `length` samples, so shorter music plays once and then stops.
class MusicSource {
  public:
    MusicSource(const ClipDecoder::Options& file, int sample_rate, float volume, int64_t length,
                ToolErrors& errors);
    // Adds the music's samples from output sample `at` on to the block.
    void mix_into(SoundBlock& block, int64_t at);

  private:
    bool decode_more();

    ClipDecoder decoder_;
    SoundConverter converter_;
    float volume_;
    int64_t length_;
    SoundBlock ready_;
    int64_t ready_from_ = 0;  // the output sample number of ready_'s first sample
    bool ended_ = false;
};

}  // namespace video
