#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace video {

// Frees each libav object the way its library asks.
struct AvFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};

using FramePtr = std::unique_ptr<AVFrame, AvFree>;
using PacketPtr = std::unique_ptr<AVPacket, AvFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, AvFree>;
using InputPtr = std::unique_ptr<AVFormatContext, AvFree>;  // an opened input only
using ScalerPtr = std::unique_ptr<SwsContext, AvFree>;
using ResamplerPtr = std::unique_ptr<SwrContext, AvFree>;

FramePtr make_frame();
PacketPtr make_packet();
// A writable picture of this size.
FramePtr make_picture(int width, int height, AVPixelFormat format = AV_PIX_FMT_YUV420P);
// libav's words for an error code.
std::string av_error_text(int code);
// Returns a non-negative result; throws core::Error "<what>: <libav's words>" for a negative one.
int av_check(int result, const std::string& what);

}  // namespace video
