#include "filter_graph.h"

#include <vector>

#include "tool_run.h"
#include "watermark_overlay.h"

namespace video {

namespace {

QString num(double value) {
    return QString::number(value, 'g', 12);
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
    explicit GraphBuilder(const ChainPlan& plan);
    EncodeJob build(const QString& dst_video_filename);

  private:
    bool composing() const { return plan_.composing; }
    void add_input(ChainFile file);
    int scaled_width(int width, int height) const { return plan_.scaled_width(width, height); }
    QStringList retime() const;
    QStringList colour() const;
    Segment main_segment();
    QString main_video();
    QString main_audio();
    Segment clip_segment(const ClipInput& clip, ChainFile file, const QString& name);
    QString silence(double seconds, const QString& name);
    Segment concatenate(std::vector<Segment> segments);

    const ChainPlan& plan_;
    const ChainInputs& in_;
    const VideoOptions& opt_;
    const MediaInfo& src_;
    QStringList input_arguments_;
    QStringList graph_;
    QString audio_format_;
};

GraphBuilder::GraphBuilder(const ChainPlan& plan)
    : plan_(plan), in_(plan.inputs), opt_(plan.inputs.options), src_(plan.inputs.source.info) {
    audio_format_ = QStringLiteral("aformat=sample_fmts=fltp:sample_rates=%1:channel_layouts=stereo")
                        .arg(plan_.sample_rate);
}

// One decoding thread per clip: x264 keeps both cores busy and the processing page runs three jobs at
// once, so decoding threads only add their own overhead. The watermark is read as one stream of bytes: a
// name holding "%" is never a numbered sequence, and the kind of picture comes from its content, not its
// name.
void GraphBuilder::add_input(ChainFile file) {
    if (file == ChainFile::watermark)
        input_arguments_ << QStringLiteral("-f") << QStringLiteral("image2pipe");
    input_arguments_ << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-i")
                     << local_file_url(plan_.path_of(file));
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
        const CropRect& rect = plan_.crop;
        filters
            << QStringLiteral("crop=%1:%2:%3:%4").arg(rect.width).arg(rect.height).arg(rect.x).arg(rect.y);
    } else if (src_.width % 2 || src_.height % 2) {
        filters << QStringLiteral("crop=%1:%2:0:0").arg(plan_.width).arg(plan_.height);
    }
    if (plan_.cut) {
        filters << QStringLiteral("trim=start=") + num(plan_.cut_start) +
                       (opt_.remove_end > 0 ? QStringLiteral(":end=") + num(plan_.cut_end) : QString())
                << QStringLiteral("setpts=PTS-STARTPTS");
    }
    if (opt_.mirrorx) filters << QStringLiteral("hflip");
    // Speed only drops or repeats whole frames and moves timestamps, and a still image over the whole
    // length looks the same on every frame, so retiming goes before the watermark and the colour steps.
    filters << retime();
    QString inputs = QStringLiteral("[0:%1]").arg(src_.video_index);
    if (!in_.watermark_path.isEmpty()) {
        const int image = plan_.number_of(ChainFile::watermark);
        graph_ << chain(inputs, filters, QStringLiteral("[vcut]"))
               << watermark_overlay(QStringLiteral("[vcut]"), QStringLiteral("[%1:v:0]").arg(image),
                                    QStringLiteral("[vmarked]"), QSize(plan_.width, plan_.height),
                                    in_.watermark_size, in_.watermark_pos);
        inputs = QStringLiteral("[vmarked]");
        filters.clear();
    }
    // The colour steps work pixel by pixel, so a shrink before them changes no more than rounding and
    // leaves fewer pixels to colour; a growth comes after them for the same reason.
    const bool resize = composing() && plan_.common_height != plan_.height;
    const QString scale = resize ? QStringLiteral("scale=%1:%2")
                                       .arg(scaled_width(plan_.width, plan_.height))
                                       .arg(plan_.common_height)
                                 : QString();
    const bool shrink = resize && plan_.common_height < plan_.height;
    if (shrink) filters << scale;
    filters << colour();
    filters << QStringLiteral("format=yuv420p");
    if (resize && !shrink) filters << scale;
    if (composing()) {
        const int width = scaled_width(plan_.width, plan_.height);
        if (width != plan_.canvas_width)
            filters << QStringLiteral("pad=%1:%2:%3:0:black")
                           .arg(plan_.canvas_width)
                           .arg(plan_.common_height)
                           .arg(plan_.canvas_x(width));
        filters << QStringLiteral("setsar=1");
    }
    graph_ << chain(inputs, filters, QStringLiteral("[vmain]"));
    return QStringLiteral("[vmain]");
}

QString GraphBuilder::main_audio() {
    QString own;
    if (src_.has_audio()) {
        QStringList filters;
        if (plan_.cut) {
            filters << QStringLiteral("atrim=start=") + num(plan_.cut_start) +
                           (opt_.remove_end > 0 ? QStringLiteral(":end=") + num(plan_.cut_end) : QString())
                    << QStringLiteral("asetpts=PTS-STARTPTS");
        }
        if (opt_.speed != 1.0) filters << atempo_chain(opt_.speed);
        filters << audio_format_;
        own = QStringLiteral("[aown]");
        graph_ << chain(QStringLiteral("[0:%1]").arg(src_.audio_index), filters, own);
    }
    if (in_.bgm_path.isEmpty()) return own;
    const int music = plan_.number_of(ChainFile::music);
    graph_ << QStringLiteral("[%1:a:0]atrim=end=%2,asetpts=PTS-STARTPTS,volume=%3,%4[abgm]")
                  .arg(music)
                  .arg(num(plan_.length), num(opt_.music_volume), audio_format_);
    // Without a sound of its own the video takes the music alone, kept as long as the picture. With one, the
    // music is already cut to the main part's length, so the longest input is the main sound: duration=first
    // would stop at the main sound's end of stream and drop what atempo flushes after it (about 95 ms).
    if (own.isEmpty())
        graph_ << QStringLiteral("[abgm]apad=whole_dur=%1[amain]").arg(num(plan_.length));
    else
        graph_ << own + QStringLiteral("[abgm]amix=inputs=2:duration=longest:normalize=0,%1[amain]")
                            .arg(audio_format_);
    return QStringLiteral("[amain]");
}

Segment GraphBuilder::main_segment() {
    Segment segment{main_video(), main_audio()};
    if (segment.audio.isEmpty() && plan_.compose_audio)
        segment.audio = silence(plan_.length, QStringLiteral("main"));
    return segment;
}

QString GraphBuilder::silence(double seconds, const QString& name) {
    const QString label = QStringLiteral("[s%1]").arg(name);
    graph_ << QStringLiteral("anullsrc=r=%1:cl=stereo,atrim=end=%2,%3%4")
                  .arg(plan_.sample_rate)
                  .arg(num(seconds), audio_format_, label);
    return label;
}

Segment GraphBuilder::clip_segment(const ClipInput& clip, ChainFile file, const QString& name) {
    const int index = plan_.number_of(file);
    const int width = scaled_width(clip.info.width, clip.info.height);
    Segment segment{QStringLiteral("[v%1]").arg(name), {}};
    QStringList filters{QStringLiteral("setpts=PTS-STARTPTS"), QStringLiteral("fps=") + src_.fps,
                        QStringLiteral("scale=%1:%2").arg(width).arg(plan_.common_height),
                        QStringLiteral("format=yuv420p")};
    if (width != plan_.canvas_width)
        filters << QStringLiteral("pad=%1:%2:%3:0:black")
                       .arg(plan_.canvas_width)
                       .arg(plan_.common_height)
                       .arg(plan_.canvas_x(width));
    filters << QStringLiteral("setsar=1");
    graph_ << chain(QStringLiteral("[%1:%2]").arg(index).arg(clip.info.video_index), filters, segment.video);
    if (!plan_.compose_audio) return segment;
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
    for (ChainFile file : plan_.files) add_input(file);
    std::vector<Segment> segments;
    if (in_.header)
        segments.push_back(clip_segment(*in_.header, ChainFile::header, QStringLiteral("header")));
    segments.push_back(main_segment());
    if (in_.tailer)
        segments.push_back(clip_segment(*in_.tailer, ChainFile::tailer, QStringLiteral("tailer")));
    const Segment out = composing() ? concatenate(segments) : segments.front();
    EncodeJob job;
    job.total_frames = plan_.total_frames;
    job.width = plan_.out_width();
    job.height = plan_.out_height();
    job.has_audio = !out.audio.isEmpty();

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

EncodeJob build_encode_job(const ChainPlan& plan, const QString& dst_video_filename) {
    return GraphBuilder(plan).build(dst_video_filename);
}

EncodeJob build_encode_job(const ChainInputs& inputs, const QString& dst_video_filename) {
    return build_encode_job(plan_chain(inputs), dst_video_filename);
}

}  // namespace video
