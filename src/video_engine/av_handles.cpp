#include "av_handles.h"

#include <cstring>

#include "core/error.h"

namespace video {

FramePtr make_frame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw core::Error("out of memory for a frame");
    return frame;
}

PacketPtr make_packet() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw core::Error("out of memory for a packet");
    return packet;
}

FramePtr make_picture(int width, int height, AVPixelFormat format) {
    FramePtr frame = make_frame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    av_check(av_frame_get_buffer(frame.get(), 0), "a picture buffer");
    // The encoder's copy may read the padding beside each row: cleared, it cannot make two runs differ.
    for (AVBufferRef* buffer : frame->buf)
        if (buffer) std::memset(buffer->data, 0, buffer->size);
    return frame;
}

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int av_check(int result, const std::string& what) {
    if (result < 0) throw core::Error(what + ": " + av_error_text(result));
    return result;
}

}  // namespace video
