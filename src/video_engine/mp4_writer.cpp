/*
 * Encodes pictures and sound and interleaves the packets into one MP4 file. The constructor sets
 * up the muxer, then the encoders with their streams, then the file, and writes the header last.
 * After that picture() and sound() only stamp a frame with its position and pass it to send(),
 * which moves the packets the encoder has ready into the muxer. finish() drains the encoders and
 * writes the trailer, so it must come once and after the last frame.
 */
#include "mp4_writer.h"

#include "core/error.h"
#include "video/tool_run.h"

namespace video {

// The muxer context does not own its file handle, so that is closed first. After finish() has
// closed the file, pb is null and only the context is freed.
void Mp4Writer::OutputFree::operator()(AVFormatContext* format) const {
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
}

Mp4Writer::Mp4Writer(const QString& path, const Mp4Settings& settings) : path_(path) {
    const QByteArray url = local_file_url(path).toUtf8();
    AVFormatContext* format = nullptr;
    av_check(avformat_alloc_output_context2(&format, nullptr, "mp4", url.constData()), "the MP4 muxer");
    format_.reset(format);
    format_->interrupt_callback = settings.interrupt;
    // The encoders are opened before the header is written, because the header needs the codec
    // parameters of both streams. The picture comes first and so becomes stream 0.
    picture_ = open_encoder("libx264", picture_stream_, settings, true);
    // Without sound the encoder stays null, so sound() and sound_frame_size() may only be called
    // when the settings ask for sound.
    if (settings.sound) sound_ = open_encoder("aac", sound_stream_, settings, false);
    av_check(
        avio_open2(&format_->pb, url.constData(), AVIO_FLAG_WRITE, &format_->interrupt_callback, nullptr),
        "cannot write " + path.toStdString());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int written = avformat_write_header(format_.get(), &options);
    // Freed before the result is checked, so the dictionary is released when the header fails as
    // well.
    av_dict_free(&options);
    av_check(written, "cannot write " + path.toStdString());
}

CodecPtr Mp4Writer::open_encoder(const char* name, AVStream*& stream, const Mp4Settings& settings,
                                 bool picture) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) throw core::Error(std::string("no encoder ") + name);
    CodecPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) throw core::Error("out of memory for an encoder");
    if (picture) {
        encoder->width = settings.width;
        encoder->height = settings.height;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->sample_aspect_ratio = {1, 1};
        encoder->framerate = settings.frame_rate;
        // One tick per picture, so a frame number serves directly as timestamp: at 25 pictures a
        // second, number 50 is shown at 2 s.
        encoder->time_base = av_inv_q(settings.frame_rate);
        encoder->thread_count = settings.encoder_threads;
    } else {
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = settings.sample_rate;
        av_channel_layout_default(&encoder->ch_layout, 2);
        // One tick per sample, so sound() can use the sample number as timestamp.
        encoder->time_base = {1, settings.sample_rate};
    }
    // MP4 stores the codec's headers once in the file instead of in the packets. The flag only
    // works when set before the encoder is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_check(avcodec_open2(encoder.get(), codec, nullptr), std::string("cannot open the encoder ") + name);
    stream = avformat_new_stream(format_.get(), nullptr);
    if (!stream) throw core::Error("out of memory for a stream");
    av_check(avcodec_parameters_from_context(stream->codecpar, encoder.get()), "stream settings");
    // Only a wish: writing the header may replace it with another time base, which is why send()
    // rescales every packet.
    stream->time_base = encoder->time_base;
    if (picture) stream->avg_frame_rate = settings.frame_rate;
    return encoder;
}

void Mp4Writer::picture(AVFrame& frame, int64_t index) {
    frame.pts = index;
    // A picture type left on the frame would be taken by the encoder as a demand; cleared, the
    // encoder chooses its own.
    frame.pict_type = AV_PICTURE_TYPE_NONE;
    send(picture_.get(), picture_stream_, &frame);
}

void Mp4Writer::sound(AVFrame& frame, int64_t first) {
    frame.pts = first;
    send(sound_.get(), sound_stream_, &frame);
}

// A null frame starts the draining, after which the encoder takes no more frames.
void Mp4Writer::send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
    av_check(avcodec_send_frame(encoder, frame), std::string("encoding with ") + encoder->codec->name);
    for (;;) {
        const int got = avcodec_receive_packet(encoder, packet_.get());
        // Neither is a failure: the encoder wants more input first, or it has been drained to the
        // end.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        av_check(got, std::string("encoding with ") + encoder->codec->name);
        // With a stream time base of 1/12800, picture 3 at 1/25 becomes 3 * 512 = 1536.
        av_packet_rescale_ts(packet_.get(), encoder->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so it can be filled
        // again without being unreferenced.
        av_check(av_interleaved_write_frame(format_.get(), packet_.get()),
                 "cannot write " + path_.toStdString());
    }
}

void Mp4Writer::finish() {
    send(picture_.get(), picture_stream_, nullptr);
    if (sound_) send(sound_.get(), sound_stream_, nullptr);
    av_check(av_write_trailer(format_.get()), "cannot finish " + path_.toStdString());
    // Closing writes out what is still buffered, so a full disk may show up only here; the deleter
    // would not report it.
    av_check(avio_closep(&format_->pb), "cannot finish " + path_.toStdString());
}

}  // namespace video
