#include "clip_decoder.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

#include "core/error.h"
#include "video/tool_run.h"

namespace video {

namespace {

// ffmpeg turns a picture upright from the stream's display matrix in the same steps.
int rotation_of(const AVStream* stream) {
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double degrees = -std::round(av_display_rotation_get(matrix));
    const int turned = (int(degrees) % 360 + 360) % 360;
    return turned % 90 == 0 ? turned : 0;
}

}  // namespace

ClipDecoder::ClipDecoder(const Options& options, ToolErrors& errors) : options_(options), errors_(errors) {
    AVFormatContext* format = avformat_alloc_context();
    if (!format) throw core::Error("out of memory for " + options.path.toStdString());
    format->interrupt_callback = options.interrupt;
    const QByteArray url = local_file_url(options.path).toUtf8();
    const AVInputFormat* forced = options.format ? av_find_input_format(options.format) : nullptr;
    // On failure libav frees the context itself.
    av_check(avformat_open_input(&format, url.constData(), forced, nullptr), url.toStdString());
    format_.reset(format);
    av_check(avformat_find_stream_info(format, nullptr), url.toStdString());
    if (format->start_time != AV_NOPTS_VALUE) start_ = double(format->start_time) / AV_TIME_BASE;
    if (options.picture) open_stream(AVMEDIA_TYPE_VIDEO, picture_);
    if (options.sound) open_stream(AVMEDIA_TYPE_AUDIO, sound_);
    if (options.picture && !picture_.codec) throw core::Error("no picture in " + options.path.toStdString());
    if (picture_.stream) rotation_ = rotation_of(picture_.stream);
}

// One decoding thread: the encoder keeps the cores busy and three jobs run at once.
void ClipDecoder::open_stream(AVMediaType type, Stream& stream) {
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format_.get(), type, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return;
    // Cover art is a picture stream of one frame, never the video.
    if (format_->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) return;
    stream.stream = format_->streams[index];
    stream.codec.reset(avcodec_alloc_context3(decoder));
    if (!stream.codec) throw core::Error("out of memory for a decoder");
    av_check(avcodec_parameters_to_context(stream.codec.get(), stream.stream->codecpar), "decoder settings");
    stream.codec->pkt_timebase = stream.stream->time_base;
    stream.codec->thread_count = 1;
    av_check(avcodec_open2(stream.codec.get(), decoder, nullptr),
             "cannot decode " + options_.path.toStdString());
    stream.frame = make_frame();
}

AVFrame* ClipDecoder::next() {
    for (;;) {
        if (receiving_ && receive(*receiving_)) return receiving_->frame.get();
        receiving_ = nullptr;
        if (at_end_) {
            for (Stream* stream : {&picture_, &sound_})
                if (stream->codec && !stream->drained) {
                    if (receive(*stream)) return stream->frame.get();
                    stream->drained = true;
                }
            return nullptr;
        }
        const int read = av_read_frame(format_.get(), packet_.get());
        if (read < 0) {
            if (read == AVERROR_EXIT)
                throw core::Error("reading " + options_.path.toStdString() + " stopped");
            if (read != AVERROR_EOF)
                errors_.add(QStringLiteral("%1: %2").arg(local_file_url(options_.path),
                                                         QString::fromStdString(av_error_text(read))));
            end_of_file();
            continue;
        }
        for (Stream* stream : {&picture_, &sound_})
            if (stream->stream && packet_->stream_index == stream->stream->index) {
                send(*stream, packet_.get());
                receiving_ = stream;
            }
        av_packet_unref(packet_.get());
    }
}

bool ClipDecoder::receive(Stream& stream) {
    const int got = avcodec_receive_frame(stream.codec.get(), stream.frame.get());
    if (got == 0) return true;
    if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) tell_undecodable(stream, got);
    return false;
}

void ClipDecoder::send(Stream& stream, const AVPacket* packet) {
    const int sent = avcodec_send_packet(stream.codec.get(), packet);
    if (sent < 0 && sent != AVERROR_EOF) tell_undecodable(stream, sent);
}

void ClipDecoder::tell_undecodable(const Stream& stream, int code) {
    errors_.add(QStringLiteral("Error while decoding stream #%1:%2: %3")
                    .arg(options_.input)
                    .arg(stream.stream->index)
                    .arg(QString::fromStdString(av_error_text(code))));
}

void ClipDecoder::end_of_file() {
    at_end_ = true;
    for (Stream* stream : {&picture_, &sound_})
        if (stream->codec) send(*stream, nullptr);
}

double ClipDecoder::seconds(const AVFrame* frame) const {
    const AVStream* stream = is_picture(frame) ? picture_.stream : sound_.stream;
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
    return double(pts) * av_q2d(stream->time_base) - start_;
}

int64_t ClipDecoder::picture_frame_length() const {
    const AVRational rate = picture_.stream->avg_frame_rate.num > 0 ? picture_.stream->avg_frame_rate
                                                                    : picture_.stream->r_frame_rate;
    return rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), picture_.stream->time_base) : 1;
}

void ClipDecoder::seek(double seconds) {
    const int64_t target = int64_t((seconds + start_) * AV_TIME_BASE);
    av_check(av_seek_frame(format_.get(), -1, target, AVSEEK_FLAG_BACKWARD),
             "cannot seek in " + options_.path.toStdString());
    for (Stream* stream : {&picture_, &sound_})
        if (stream->codec) avcodec_flush_buffers(stream->codec.get());
    receiving_ = nullptr;
}

}  // namespace video
