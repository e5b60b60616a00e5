/*
 * Converts decoded sound to stereo float samples at one rate. The first frame decides the input
 * settings of the resampler, which is kept because it carries samples over between frames, so
 * later frames must have the same format. convert() and flush() work out how much room is needed
 * and leave the conversion to run(); flush() comes after the last frame.
 */
#include "sound_converter.h"

#include "core/error.h"

namespace video {

SoundBlock SoundConverter::convert(const AVFrame& frame) {
    if (!resampler_) {
        SwrContext* resampler = nullptr;
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        AVChannelLayout layout = frame.ch_layout;
        // A stream without a named layout takes the usual one for its channel count.
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
        av_check(swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLTP, rate_, &layout,
                                     AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr),
                 "sound conversion");
        // Handed to its owner before swr_init, so that a failure there still frees it.
        resampler_.reset(resampler);
        av_check(swr_init(resampler), "sound conversion");
    }
    // Held-back and new samples at the output rate, rounded up, with some room to spare: 1024
    // samples from 48000 to 44100 Hz with no delay give 941 + 16 = 957.
    const int capacity =
        int(av_rescale_rnd(swr_get_delay(resampler_.get(), frame.sample_rate) + frame.nb_samples, rate_,
                           frame.sample_rate, AV_ROUND_UP)) +
        16;
    return run(const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples, capacity);
}

SoundBlock SoundConverter::flush() {
    if (!resampler_) return {};
    // Null input makes swr_convert hand out its remainder. The delay is asked for at the output
    // rate, so it needs no rescaling.
    return run(nullptr, 0, int(swr_get_delay(resampler_.get(), rate_)) + 64);
}

SoundBlock SoundConverter::run(const uint8_t** input, int count, int capacity) {
    SoundBlock block;
    block.left.resize(size_t(capacity));
    block.right.resize(size_t(capacity));
    uint8_t* output[2] = {reinterpret_cast<uint8_t*>(block.left.data()),
                          reinterpret_cast<uint8_t*>(block.right.data())};
    const int made =
        av_check(swr_convert(resampler_.get(), output, capacity, input, count), "sound conversion");
    // Cut to what was really made, or the unused room would be heard as silence.
    block.left.resize(size_t(made));
    block.right.resize(size_t(made));
    return block;
}

}  // namespace video
