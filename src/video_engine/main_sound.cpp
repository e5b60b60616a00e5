/*
 * Turns the main part's decoded sound into output samples: converted, cut, changed in tempo, then
 * mixed with music. Two counters keep the place, next_ in the source before the cut and produced_
 * in the output after the tempo change. Blocks must come in file order, with finish called once at
 * the end.
 */
#include "main_sound.h"

#include <algorithm>
#include <cmath>

namespace video {

MainSound::MainSound(int sample_rate, Cut cut, double speed, std::unique_ptr<MusicSource> music)
    : rate_(sample_rate), cut_(cut), converter_(sample_rate), music_(std::move(music)) {
    if (speed != 1.0) tempo_.emplace(speed, sample_rate);
}

SoundBlock MainSound::take(const AVFrame& frame, double seconds) {
    // Samples follow one another from the first frame's time on, as the sound filters count them.
    if (!next_) next_ = std::llround(seconds * rate_);
    return keep(converter_.convert(frame));
}

// Keeps the samples inside the cut and passes them on.
SoundBlock MainSound::keep(SoundBlock block) {
    const int64_t first = *next_;
    next_ = first + int64_t(block.size());
    const int64_t from = std::llround(cut_.start * rate_);
    const int64_t to = cut_.end ? std::llround(*cut_.end * rate_) : INT64_MAX;
    // At 48000 Hz with a cut starting at 1 second, a 1024-sample block from sample 47600 loses its
    // first 400. Clamping the end to no less than begin makes a block outside the cut empty.
    const int64_t begin = std::clamp<int64_t>(from - first, 0, int64_t(block.size()));
    const int64_t end = std::clamp<int64_t>(to - first, begin, int64_t(block.size()));
    block.left = std::vector<float>(block.left.begin() + begin, block.left.begin() + end);
    block.right = std::vector<float>(block.right.begin() + begin, block.right.begin() + end);
    return finished(tempo_ ? tempo_->push(block) : std::move(block));
}

SoundBlock MainSound::finished(SoundBlock block) {
    // Music is placed by output position, so the speed does not alter it.
    if (music_) music_->mix_into(block, produced_);
    produced_ += int64_t(block.size());
    return block;
}

SoundBlock MainSound::finish(int64_t length) {
    if (next_) {
        // The converter's last samples still pass the cut and the tempo change, and must do so
        // before the tempo stage is emptied.
        SoundBlock rest = keep(converter_.flush());
        if (!tempo_) return rest;
        SoundBlock tail = finished(tempo_->finish());
        rest.append(tail.left.data(), tail.right.data(), tail.size());
        return rest;
    }
    // No sound frame came, so length counts output samples directly, skipping cut and tempo.
    SoundBlock silence{std::vector<float>(size_t(length), 0.0f), std::vector<float>(size_t(length), 0.0f)};
    return finished(std::move(silence));
}

}  // namespace video
