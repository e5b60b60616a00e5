#pragma once

#include <memory>
#include <optional>

#include "music_source.h"
#include "sound_block.h"
#include "sound_converter.h"
#include "tempo_stretch.h"

namespace video {

// The main part's sound: its own cut to the kept seconds and brought to the speed, with the music mixed
// under it; without a sound of its own, the music alone (or silence) as long as the picture.
class MainSound {
  public:
    struct Cut {
        double start = 0;
        std::optional<double> end;  // on the source's timeline
    };
    MainSound(int sample_rate, Cut cut, double speed, std::unique_ptr<MusicSource> music);
    // A decoded frame of the source's own sound at `seconds` on its timeline: what is ready of the result.
    SoundBlock take(const AVFrame& frame, double seconds);
    // The rest: without any own sound, `length` samples of music or silence.
    SoundBlock finish(int64_t length);

  private:
    SoundBlock keep(SoundBlock block);
    SoundBlock finished(SoundBlock block);

    int rate_;
    Cut cut_;
    SoundConverter converter_;
    std::optional<TempoStretch> tempo_;
    std::unique_ptr<MusicSource> music_;
    std::optional<int64_t> next_;  // the source sample number of the converter's next sample
    int64_t produced_ = 0;
};

}  // namespace video
