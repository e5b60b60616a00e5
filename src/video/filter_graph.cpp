#include "filter_graph.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "tool_run.h"
#include "watermark_overlay.h"

namespace video {

namespace {

constexpr int kFallbackSampleRate = 44100;

QString num(double value) {
    return QString::number(value, 'g', 12);
}

// yuv420p needs even sizes; nothing narrower than two pixels survives.
int even(int value) {
    return std::max(2, value - value % 2);
}

CropRect clamp_crop(const CropRect& rect, int width, int height) {
    const int x = std::clamp(rect.x, 0, width - 2);
    const int y = std::clamp(rect.y, 0, height - 2);
    return {x, y, even(std::clamp(rect.width, 2, width - x)), even(std::clamp(rect.height, 2, height - y))};
}

// One atempo instance is only exact between half and double speed; other factors are chained.
QString atempo_chain(double speed) {
    QStringList steps;
    for (; speed > 2.0; speed /= 2.0) steps << QStringLiteral("atempo=2");
    for (; speed < 0.5; speed /= 0.5) steps << QStringLiteral("atempo=0.5");
    steps << QStringLiteral("atempo=") + num(speed);
    return steps.join(QLatin1Char(','));
}

QString chain(const QString& inputs, const QStringList& filters, const QString& output) {
    return inputs + (filters.isEmpty() ? QStringLiteral("null") : filters.join(QLatin1Char(','))) + output;
}

struct Segment {
    QString video;
    QString audio;  // empty without sound
};

class GraphBuilder {
  public:
    explicit GraphBuilder(const ChainInputs& inputs);
    EncodeJob build(const QString& dst_video_filename);

  private:
    bool composing() const { return in_.header || in_.tailer; }
    int add_input(const QString& path);
    int add_image_input(const QString& path);
    int scaled_width(int width, int height) const;
    void plan_cut();
    void plan_canvas();
    QStringList retime() const;
    QStringList colour() const;
    Segment main_segment();
    QString main_video();
    QString main_audio();
    Segment clip_segment(const ClipInput& clip, const QString& name);
    QString silence(double seconds, const QString& name);
    Segment concatenate(std::vector<Segment> segments);
    qint64 frames(double seconds) const { return std::llround(seconds * in_.source.info.fps_value); }

    const ChainInputs& in_;
    const VideoOptions& opt_;
    const MediaInfo& src_;
    QStringList input_arguments_;
    QStringList inputs_;
    QStringList graph_;
    int input_count_ = 0;
    int sample_rate_ = 0;
    QString audio_format_;
    bool cut_ = false;
    double cut_start_ = 0;
    double cut_end_ = 0;
    double length_ = 0;  // seconds of the main part after cut and speed
    int width_ = 0;      // size of the main picture as the chain goes
    int height_ = 0;
    int common_height_ = 0;
    int canvas_width_ = 0;
    bool compose_audio_ = false;
};

GraphBuilder::GraphBuilder(const ChainInputs& inputs)
    : in_(inputs), opt_(inputs.options), src_(inputs.source.info) {
    sample_rate_ = src_.has_audio() && src_.sample_rate > 0 ? src_.sample_rate : kFallbackSampleRate;
    audio_format_ =
        QStringLiteral("aformat=sample_fmts=fltp:sample_rates=%1:channel_layouts=stereo").arg(sample_rate_);
}

// One decoding thread per clip: x264 keeps both cores busy and the processing page runs three jobs at
// once, so decoding threads only add their own overhead.
int GraphBuilder::add_input(const QString& path) {
    input_arguments_ << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-i")
                     << local_file_url(path);
    inputs_ << path;
    return input_count_++;
}

// Read as one stream of bytes, a name holding "%" is never a numbered sequence, and the kind of picture
// comes from its content, not from its name.
int GraphBuilder::add_image_input(const QString& path) {
    input_arguments_ << QStringLiteral("-f") << QStringLiteral("image2pipe");
    return add_input(path);
}

int GraphBuilder::scaled_width(int width, int height) const {
    return even(int(std::lround(double(width) * common_height_ / std::max(height, 1))));
}

void GraphBuilder::plan_cut() {
    if (opt_.speed <= 0) throw core::Error("speed must be above 0, got " + std::to_string(opt_.speed));
    const int remove_start = std::max(opt_.remove_start, 0);
    const int remove_end = std::max(opt_.remove_end, 0);
    cut_ = remove_start > 0 || remove_end > 0;
    cut_start_ = remove_start;
    cut_end_ = remove_end > 0 ? src_.duration - remove_end : src_.duration;
    if (cut_end_ <= cut_start_)
        throw core::Error("cutting " + std::to_string(remove_start) + " s and " + std::to_string(remove_end) +
                          " s leaves nothing of a " + std::to_string(src_.duration) + " s video");
    length_ = (cut_end_ - cut_start_) / opt_.speed;
}

// Intro, video and outro share the smallest height, measured on the uncropped source.
void GraphBuilder::plan_canvas() {
    width_ = even(src_.width);
    height_ = even(src_.height);
    if (opt_.crop_rect) {
        const CropRect rect = clamp_crop(*opt_.crop_rect, src_.width, src_.height);
        width_ = rect.width;
        height_ = rect.height;
    }
    if (!composing()) return;
    common_height_ = src_.height;
    for (const auto* clip : {&in_.header, &in_.tailer})
        if (*clip) common_height_ = std::min(common_height_, (*clip)->info.height);
    common_height_ = even(common_height_);
    canvas_width_ = scaled_width(width_, height_);
    for (const auto* clip : {&in_.header, &in_.tailer})
        if (*clip)
            canvas_width_ = std::max(canvas_width_, scaled_width((*clip)->info.width, (*clip)->info.height));
    compose_audio_ = src_.has_audio() || !in_.bgm_path.isEmpty() ||
                     (in_.header && in_.header->info.has_audio()) ||
                     (in_.tailer && in_.tailer->info.has_audio());
}

// A faster clip drops frames as early as possible so that no later step works on them; a slower one only
// stretches its timestamps, and the output's frame rate repeats frames at the encoder, after every step.
QStringList GraphBuilder::retime() const {
    QStringList filters;
    if (opt_.speed != 1.0) filters << QStringLiteral("setpts=PTS/") + num(opt_.speed);
    if (opt_.speed > 1.0) filters << QStringLiteral("fps=") + src_.fps;
    return filters;
}

// The colour steps work on packed BGR: the converter reaches it (and a shrink with it) by its fast paths,
// where packed RGB would take the slow general one. The way back rounds accurately: its fast path tints
// grey by one step. A grey picture takes the fast path all the same, at a third of the cost, and has its
// colour set back to neutral, which leaves only the brightness within a step.
QStringList GraphBuilder::colour() const {
    QStringList filters;
    if (opt_.light == 1.0 && !opt_.black) return filters;
    filters << QStringLiteral("format=bgr24");
    if (opt_.light != 1.0) {
        const QString capped = QStringLiteral("'min(val*%1,maxval)'").arg(num(opt_.light));
        filters << QStringLiteral("lutrgb=r=%1:g=%1:b=%1").arg(capped);
    }
    if (opt_.black) {
        const QString third = num(1.0 / 3.0);
        filters << QStringLiteral("colorchannelmixer=rr=%1:rg=%1:rb=%1:gr=%1:gg=%1:gb=%1:br=%1:bg=%1:bb=%1")
                       .arg(third)
                << QStringLiteral("format=yuv420p") << QStringLiteral("lutyuv=u=128:v=128");
        return filters;
    }
    filters << QStringLiteral("scale=flags=bicubic+accurate_rnd");
    return filters;
}

QString GraphBuilder::main_video() {
    QStringList filters;
    if (opt_.crop_rect) {
        const CropRect rect = clamp_crop(*opt_.crop_rect, src_.width, src_.height);
        filters
            << QStringLiteral("crop=%1:%2:%3:%4").arg(rect.width).arg(rect.height).arg(rect.x).arg(rect.y);
    } else if (src_.width % 2 || src_.height % 2) {
        filters << QStringLiteral("crop=%1:%2:0:0").arg(width_).arg(height_);
    }
    if (cut_) {
        filters << QStringLiteral("trim=start=") + num(cut_start_) +
                       (opt_.remove_end > 0 ? QStringLiteral(":end=") + num(cut_end_) : QString())
                << QStringLiteral("setpts=PTS-STARTPTS");
    }
    if (opt_.mirrorx) filters << QStringLiteral("hflip");
    // Speed only drops or repeats whole frames and moves timestamps, and a still image over the whole
    // length looks the same on every frame, so retiming goes before the watermark and the colour steps.
    filters << retime();
    QString inputs = QStringLiteral("[0:%1]").arg(src_.video_index);
    if (!in_.watermark_path.isEmpty()) {
        const int image = add_image_input(in_.watermark_path);
        graph_ << chain(inputs, filters, QStringLiteral("[vcut]"))
               << watermark_overlay(QStringLiteral("[vcut]"), QStringLiteral("[%1:v:0]").arg(image),
                                    QStringLiteral("[vmarked]"), QSize(width_, height_), in_.watermark_size,
                                    in_.watermark_pos);
        inputs = QStringLiteral("[vmarked]");
        filters.clear();
    }
    // The colour steps work pixel by pixel, so a shrink before them changes no more than rounding and
    // leaves fewer pixels to colour; a growth comes after them for the same reason.
    const bool resize = composing() && common_height_ != height_;
    const QString scale =
        resize ? QStringLiteral("scale=%1:%2").arg(scaled_width(width_, height_)).arg(common_height_)
               : QString();
    const bool shrink = resize && common_height_ < height_;
    if (shrink) filters << scale;
    filters << colour();
    filters << QStringLiteral("format=yuv420p");
    if (resize && !shrink) filters << scale;
    if (composing()) {
        const int width = scaled_width(width_, height_);
        const int x = (canvas_width_ - width) / 2;
        if (width != canvas_width_)
            filters << QStringLiteral("pad=%1:%2:%3:0:black")
                           .arg(canvas_width_)
                           .arg(common_height_)
                           .arg(x - x % 2);
        filters << QStringLiteral("setsar=1");
    }
    graph_ << chain(inputs, filters, QStringLiteral("[vmain]"));
    return QStringLiteral("[vmain]");
}

QString GraphBuilder::main_audio() {
    QString own;
    if (src_.has_audio()) {
        QStringList filters;
        if (cut_) {
            filters << QStringLiteral("atrim=start=") + num(cut_start_) +
                           (opt_.remove_end > 0 ? QStringLiteral(":end=") + num(cut_end_) : QString())
                    << QStringLiteral("asetpts=PTS-STARTPTS");
        }
        if (opt_.speed != 1.0) filters << atempo_chain(opt_.speed);
        filters << audio_format_;
        own = QStringLiteral("[aown]");
        graph_ << chain(QStringLiteral("[0:%1]").arg(src_.audio_index), filters, own);
    }
    if (in_.bgm_path.isEmpty()) return own;
    const int music = add_input(in_.bgm_path);
    graph_ << QStringLiteral("[%1:a:0]atrim=end=%2,asetpts=PTS-STARTPTS,volume=%3,%4[abgm]")
                  .arg(music)
                  .arg(num(length_), num(opt_.music_volume), audio_format_);
    // Without a sound of its own the video takes the music alone, kept as long as the picture.
    if (own.isEmpty())
        graph_ << QStringLiteral("[abgm]apad=whole_dur=%1[amain]").arg(num(length_));
    else
        graph_ << own + QStringLiteral("[abgm]amix=inputs=2:duration=first:normalize=0,%1[amain]")
                            .arg(audio_format_);
    return QStringLiteral("[amain]");
}

Segment GraphBuilder::main_segment() {
    Segment segment{main_video(), main_audio()};
    if (segment.audio.isEmpty() && compose_audio_) segment.audio = silence(length_, QStringLiteral("main"));
    return segment;
}

QString GraphBuilder::silence(double seconds, const QString& name) {
    const QString label = QStringLiteral("[s%1]").arg(name);
    graph_ << QStringLiteral("anullsrc=r=%1:cl=stereo,atrim=end=%2,%3%4")
                  .arg(sample_rate_)
                  .arg(num(seconds), audio_format_, label);
    return label;
}

Segment GraphBuilder::clip_segment(const ClipInput& clip, const QString& name) {
    const int index = add_input(clip.path);
    const int width = scaled_width(clip.info.width, clip.info.height);
    const int x = (canvas_width_ - width) / 2;
    Segment segment{QStringLiteral("[v%1]").arg(name), {}};
    QStringList filters{QStringLiteral("setpts=PTS-STARTPTS"), QStringLiteral("fps=") + src_.fps,
                        QStringLiteral("scale=%1:%2").arg(width).arg(common_height_),
                        QStringLiteral("format=yuv420p")};
    if (width != canvas_width_)
        filters
            << QStringLiteral("pad=%1:%2:%3:0:black").arg(canvas_width_).arg(common_height_).arg(x - x % 2);
    filters << QStringLiteral("setsar=1");
    graph_ << chain(QStringLiteral("[%1:%2]").arg(index).arg(clip.info.video_index), filters, segment.video);
    if (!compose_audio_) return segment;
    if (clip.info.has_audio()) {
        segment.audio = QStringLiteral("[a%1]").arg(name);
        graph_ << QStringLiteral("[%1:%2]asetpts=PTS-STARTPTS,%3%4")
                      .arg(index)
                      .arg(clip.info.audio_index)
                      .arg(audio_format_, segment.audio);
    } else {
        segment.audio = silence(clip.info.duration, name);
    }
    return segment;
}

Segment GraphBuilder::concatenate(std::vector<Segment> segments) {
    QString inputs;
    for (const Segment& segment : segments) inputs += segment.video + segment.audio;
    const bool sound = !segments.front().audio.isEmpty();
    Segment out{QStringLiteral("[vout]"), sound ? QStringLiteral("[aout]") : QString()};
    graph_ << inputs + QStringLiteral("concat=n=%1:v=1:a=%2").arg(segments.size()).arg(sound ? 1 : 0) +
                  out.video + out.audio;
    return out;
}

EncodeJob GraphBuilder::build(const QString& dst_video_filename) {
    plan_cut();
    plan_canvas();
    add_input(in_.source.path);
    EncodeJob job;
    job.total_frames = frames(length_);
    std::vector<Segment> segments;
    if (in_.header) {
        segments.push_back(clip_segment(*in_.header, QStringLiteral("header")));
        job.total_frames += frames(in_.header->info.duration);
    }
    segments.push_back(main_segment());
    if (in_.tailer) {
        segments.push_back(clip_segment(*in_.tailer, QStringLiteral("tailer")));
        job.total_frames += frames(in_.tailer->info.duration);
    }
    const Segment out = composing() ? concatenate(segments) : segments.front();
    job.width = composing() ? canvas_width_ : width_;
    job.height = composing() ? common_height_ : height_;
    job.has_audio = !out.audio.isEmpty();
    job.inputs = inputs_;

    job.arguments << QStringLiteral("-hide_banner") << QStringLiteral("-nostdin")
                  << QStringLiteral("-loglevel") << QStringLiteral("error") << QStringLiteral("-y")
                  << input_arguments_ << QStringLiteral("-filter_complex") << graph_.join(QLatin1Char(';'))
                  << QStringLiteral("-map") << out.video;
    if (job.has_audio) job.arguments << QStringLiteral("-map") << out.audio;
    job.arguments << QStringLiteral("-c:v") << QStringLiteral("libx264");
    if (job.has_audio) job.arguments << QStringLiteral("-c:a") << QStringLiteral("aac");
    job.arguments << QStringLiteral("-r") << src_.fps << QStringLiteral("-progress")
                  << QStringLiteral("pipe:1") << QStringLiteral("-nostats") << QStringLiteral("-f")
                  << QStringLiteral("mp4") << local_file_url(dst_video_filename);
    return job;
}

}  // namespace

EncodeJob build_encode_job(const ChainInputs& inputs, const QString& dst_video_filename) {
    return GraphBuilder(inputs).build(dst_video_filename);
}

}  // namespace video
