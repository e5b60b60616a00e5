/*
 * Cuts blocks of any length into frames of the encoder's size. add() collects samples in pending_
 * and encodes the full frames; the remainder waits for the next block, so parts join without a
 * gap, until finish() sends it as a short last frame.
 */
#include "sound_track.h"

#include <cstring>

#include "mp4_writer.h"

namespace video {

SoundTrack::SoundTrack(Mp4Writer& writer) : writer_(writer), frame_size_(size_t(writer.sound_frame_size())) {}

void SoundTrack::add(const SoundBlock& block) {
    pending_.append(block.left.data(), block.right.data(), block.size());
    while (pending_.size() >= frame_size_) encode(frame_size_);
}

void SoundTrack::silence_until(int64_t end) {
    // samples() counts the waiting samples too, so the silence starts right after them.
    if (end <= samples()) return;
    const std::vector<float> zeros(size_t(end - samples()), 0.0f);
    add(SoundBlock{zeros, zeros});
}

void SoundTrack::finish() {
    if (pending_.size() > 0) encode(pending_.size());
}

void SoundTrack::encode(size_t count) {
    // A new buffer each time, because the encoder may still hold the last one.
    av_frame_unref(frame_.get());
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = int(count);
    av_channel_layout_default(&frame_->ch_layout, 2);
    av_check(av_frame_get_buffer(frame_.get(), 0), "a sound buffer");
    std::memcpy(frame_->data[0], pending_.left.data(), count * sizeof(float));
    std::memcpy(frame_->data[1], pending_.right.data(), count * sizeof(float));
    // The samples written so far number the frame's first sample: 0, 1024, 2048 for frames of
    // 1024.
    writer_.sound(*frame_, written_);
    written_ += int64_t(count);
    pending_.drop_front(count);
}

}  // namespace video
