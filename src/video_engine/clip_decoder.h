#pragma once

#include <QString>

#include "av_handles.h"
#include "video/tool_errors.h"

namespace video {

// Demuxes and decodes one file: its first picture stream and, when asked, its first sound stream, in the
// order the file holds them. A packet the decoder refuses is told to `errors` the way ffmpeg tells it
// ("Error while decoding stream #input:stream"), and decoding goes on; a read error ends the file there.
class ClipDecoder {
  public:
    struct Options {
        QString path;
        int input = 0;  // the file's number in the chain's list of inputs
        bool picture = true;
        bool sound = true;
        const char* format = nullptr;  // forced container ("image2pipe"), or found from the content
        AVIOInterruptCB interrupt{};
    };

    ClipDecoder(const Options& options, ToolErrors& errors);

    // The next decoded frame, owned by the decoder until the next call; nothing after the last one.
    AVFrame* next();
    bool is_picture(const AVFrame* frame) const { return frame == picture_.frame.get(); }
    // Seconds on the file's timeline, which begins at 0 as ffmpeg counts it.
    double seconds(const AVFrame* frame) const;
    // Starts decoding again at the key frame at or before `seconds`.
    void seek(double seconds);
    AVRational picture_time_base() const { return picture_.stream->time_base; }
    // The picture stream's nominal frame length in its time base, for a picture that does not say.
    int64_t picture_frame_length() const;
    bool has_sound() const { return sound_.codec != nullptr; }
    // Degrees to turn each picture clockwise to show it upright (0, 90, 180 or 270).
    int rotation() const { return rotation_; }

  private:
    struct Stream {
        CodecPtr codec;
        AVStream* stream = nullptr;
        FramePtr frame;
        bool drained = false;
    };

    void open_stream(AVMediaType type, Stream& stream);
    bool receive(Stream& stream);
    void send(Stream& stream, const AVPacket* packet);
    void tell_undecodable(const Stream& stream, int code);
    void end_of_file();

    Options options_;
    ToolErrors& errors_;
    InputPtr format_;
    PacketPtr packet_ = make_packet();
    Stream picture_;
    Stream sound_;
    Stream* receiving_ = nullptr;
    bool at_end_ = false;
    double start_ = 0;
    int rotation_ = 0;
};

}  // namespace video
