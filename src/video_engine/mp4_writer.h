#pragma once

#include <QString>

#include "av_handles.h"

namespace video {

// What the output holds and how it is encoded.
struct Mp4Settings {
    int width = 0;
    int height = 0;
    AVRational frame_rate{25, 1};
    bool sound = false;
    int sample_rate = 44100;  // stereo, planar float samples in
    int encoder_threads = 0;  // 0: x264 decides
    AVIOInterruptCB interrupt{};
};

// Encodes H.264 (libx264 at its defaults) and AAC into an MP4 whose index comes first, as "+faststart"
// lays it out.
class Mp4Writer {
  public:
    Mp4Writer(const QString& path, const Mp4Settings& settings);
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // The picture shown from frame number `index` on.
    void picture(AVFrame& frame, int64_t index);
    // Samples per sound frame the encoder takes (the last may be shorter).
    int sound_frame_size() const { return sound_->frame_size; }
    // A frame of sound starting at sample number `first`.
    void sound(AVFrame& frame, int64_t first);
    // Drains both encoders and writes the index; the file is whole only after this.
    void finish();

  private:
    CodecPtr open_encoder(const char* name, AVStream*& stream, const Mp4Settings& settings, bool picture);
    void send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame);

    struct OutputFree {
        void operator()(AVFormatContext* format) const;
    };

    std::unique_ptr<AVFormatContext, OutputFree> format_;
    CodecPtr picture_;
    CodecPtr sound_;
    AVStream* picture_stream_ = nullptr;
    AVStream* sound_stream_ = nullptr;
    PacketPtr packet_ = make_packet();
    QString path_;
};

}  // namespace video
