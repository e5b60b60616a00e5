/*
 * Decodes a music file only as far as the mixed sound has come and adds it to the blocks it is
 * given. mix_into() has decode_more() fill ready_ until the block is covered, adds the scaled
 * samples and drops them. Because dropped samples are gone, the positions passed in must move
 * forward.
 */
#include "music_source.h"

#include <algorithm>

#include "core/error.h"

namespace video {

MusicSource::MusicSource(const ClipDecoder::Options& file, int sample_rate, float volume, int64_t length,
                         ToolErrors& errors)
    : decoder_(file, errors), converter_(sample_rate), volume_(volume), length_(length) {
    if (!decoder_.has_sound()) throw core::Error("no sound in the music " + file.path.toStdString());
}

// True can also mean that the converter held back the frame's samples, so the caller checks ready_
// again. The converter is flushed once, when the file ends.
bool MusicSource::decode_more() {
    if (ended_) return false;
    while (const AVFrame* frame = decoder_.next()) {
        if (decoder_.is_picture(frame)) continue;
        const SoundBlock block = converter_.convert(*frame);
        ready_.append(block.left.data(), block.right.data(), block.size());
        return true;
    }
    const SoundBlock rest = converter_.flush();
    ready_.append(rest.left.data(), rest.right.data(), rest.size());
    ended_ = true;
    return rest.size() > 0;
}

void MusicSource::mix_into(SoundBlock& block, int64_t at) {
    // Music of length 1000 adds 200 samples to a block of 400 at sample 800; the rest of the block
    // stays as it was.
    const int64_t end = std::min<int64_t>(at + int64_t(block.size()), length_);
    while (ready_from_ + int64_t(ready_.size()) < end && decode_more()) {
    }
    for (int64_t sample = std::max(at, ready_from_);
         sample < std::min(end, ready_from_ + int64_t(ready_.size())); ++sample) {
        const size_t from = size_t(sample - ready_from_);
        const size_t to = size_t(sample - at);
        block.left[to] += volume_ * ready_.left[from];
        block.right[to] += volume_ * ready_.right[from];
    }
    // Samples before `end` are never asked for again.
    const int64_t used = std::clamp<int64_t>(end - ready_from_, 0, int64_t(ready_.size()));
    ready_.drop_front(size_t(used));
    ready_from_ += used;
}

}  // namespace video
