/*
 * Lays an optional intro, the main part and an optional outro one after another into a single
 * writer, sending each part's decoded frames down the picture or the sound path. A picture is not
 * encoded when it arrives: it waits in held_ until the next one, or the part's end, tells how many
 * output frames it fills. The count written_ ties the parts together, as it numbers the frames,
 * places the next part and gives the time its sound starts at. The clock mark last_sign_ is
 * renewed as work advances and read by the interrupt callback.
 */
#include "inprocess_chain.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/error.h"
#include "frame_timeline.h"
#include "main_sound.h"
#include "mp4_writer.h"
#include "picture_steps.h"
#include "sound_converter.h"
#include "sound_track.h"
#include "watermark_layer.h"

namespace video {

namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

AVRational frame_rate_of(const MediaInfo& info) {
    AVRational rate{};
    // Zero and negative terms are refused as well as unreadable text, because the rate is inverted
    // later to turn frames into time.
    if (av_parse_ratio(&rate, info.fps.toUtf8().constData(), 1 << 30, AV_LOG_MAX_OFFSET, nullptr) < 0 ||
        rate.num <= 0 || rate.den <= 0)
        throw core::Error("no frame rate in " + info.fps.toStdString());
    return rate;
}

}  // namespace

// One of the parts laid one after another: the intro, the main part or the outro.
struct InProcessChain::Part {
    Part(const ClipDecoder::Options& file, ToolErrors& errors, AVRational frame_rate, int64_t first_frame,
         double speed)
        : decoder(file, errors), timeline(frame_rate, first_frame, speed) {}

    ClipDecoder decoder;
    std::optional<PictureSteps> steps;
    FrameTimeline timeline;
    MainSound::Cut cut;
    std::unique_ptr<MainSound> main_sound;    // the main part's sound
    std::optional<SoundConverter> own_sound;  // an intro's or outro's sound
    int64_t silence = 0;                      // samples of silence for an intro or outro without sound
    // Stays unset until a picture passes the cut, which is how run_part knows the part gave none.
    // Like last_length it counts in the picture stream's time base.
    int64_t last_pts = AV_NOPTS_VALUE;
    int64_t last_length = 0;
};

// in_ refers into plan_, not into the moved-from argument, so plan_ must stay declared before in_,
// and frame_rate_ after both.
InProcessChain::InProcessChain(ChainPlan plan, ToolErrors& errors, Settings settings)
    : plan_(std::move(plan)),
      in_(plan_.inputs),
      errors_(errors),
      settings_(settings),
      frame_rate_(frame_rate_of(in_.source.info)) {}

// Defined here because the unique_ptr members need the full Mp4Writer and SoundTrack types to
// delete them.
InProcessChain::~InProcessChain() = default;

// FFmpeg polls this during blocking input and output; a result of 1 makes it give up the
// operation.
int InProcessChain::interrupted(void* chain) {
    const auto* self = static_cast<const InProcessChain*>(chain);
    return now_ms() - self->last_sign_.load() > self->settings_.stall_limit.count() ? 1 : 0;
}

void InProcessChain::alive() {
    last_sign_.store(now_ms());
}

ClipDecoder::Options InProcessChain::file(ChainFile which, bool picture, bool sound) const {
    ClipDecoder::Options options;
    options.path = plan_.path_of(which);
    options.input = plan_.number_of(which);
    options.sound = sound;
    options.picture = picture;
    options.interrupt = {&InProcessChain::interrupted, const_cast<InProcessChain*>(this)};
    return options;
}

// Rounds from the whole frame number, so errors do not add up: at 30000/1001 fps and 48000 Hz
// frame 1 falls on sample 1602 (from 1601.6), but frame 5 on exactly 8008, not 5 times 1602.
int64_t InProcessChain::sample_at(int64_t frame) const {
    return av_rescale_q_rnd(frame, av_inv_q(frame_rate_), {1, plan_.sample_rate}, AV_ROUND_NEAR_INF);
}

void InProcessChain::open_output(const QString& path) {
    // Without composing, music alone is enough to want sound. When this is false sound_ stays
    // null, and no part gets a sound object that would use it.
    sound_wanted_ =
        plan_.composing ? plan_.compose_audio : in_.source.info.has_audio() || !in_.bgm_path.isEmpty();
    Mp4Settings settings;
    settings.width = plan_.out_width();
    settings.height = plan_.out_height();
    settings.frame_rate = frame_rate_;
    settings.sound = sound_wanted_;
    settings.sample_rate = plan_.sample_rate;
    settings.encoder_threads = settings_.encoder_threads;
    settings.interrupt = {&InProcessChain::interrupted, this};
    writer_ = std::make_unique<Mp4Writer>(path, settings);
    if (sound_wanted_) sound_ = std::make_unique<SoundTrack>(*writer_);
}

// Intro and outro are scaled to the common height and centred on the canvas, with their own sound or silence.
std::unique_ptr<InProcessChain::Part> InProcessChain::clip_part(const ClipInput& clip, ChainFile which) {
    // The timeline starts at the current written_, so a part may be built only after the one
    // before it has run.
    auto part = std::make_unique<Part>(file(which, true, sound_wanted_), errors_, frame_rate_, written_, 1.0);
    PictureRecipe recipe;
    recipe.rotation = part->decoder.rotation();
    recipe.scaled = QSize(plan_.scaled_width(clip.info.width, clip.info.height), plan_.common_height);
    recipe.canvas = QSize(plan_.canvas_width, plan_.common_height);
    recipe.canvas_x = plan_.canvas_x(recipe.scaled.width());
    part->steps.emplace(recipe);
    if (sound_wanted_ && part->decoder.has_sound()) part->own_sound.emplace(plan_.sample_rate);
    if (sound_wanted_ && !part->decoder.has_sound())
        part->silence = std::llround(clip.info.duration * plan_.sample_rate);
    return part;
}

std::unique_ptr<InProcessChain::Part> InProcessChain::main_part(const WatermarkLayer* watermark) {
    const VideoOptions& opt = in_.options;
    auto part =
        std::make_unique<Part>(file(ChainFile::source, true, sound_wanted_ && in_.source.info.has_audio()),
                               errors_, frame_rate_, written_, opt.speed);
    PictureRecipe recipe;
    recipe.rotation = part->decoder.rotation();
    recipe.crop = plan_.crop;
    recipe.mirror = opt.mirrorx;
    recipe.watermark = watermark;
    recipe.light = float(opt.light);
    recipe.grey = opt.black;
    if (plan_.composing) {
        recipe.scaled = QSize(plan_.scaled_width(plan_.width, plan_.height), plan_.common_height);
        recipe.canvas = QSize(plan_.canvas_width, plan_.common_height);
        recipe.canvas_x = plan_.canvas_x(recipe.scaled.width());
    }
    part->steps.emplace(recipe);
    // The end is set only when something is removed there. This comes before MainSound is built,
    // which is handed the cut as it stands.
    if (plan_.cut)
        part->cut = {plan_.cut_start, opt.remove_end > 0 ? std::optional(plan_.cut_end) : std::nullopt};
    if (!sound_wanted_) return part;
    std::unique_ptr<MusicSource> music;
    if (!in_.bgm_path.isEmpty())
        music = std::make_unique<MusicSource>(file(ChainFile::music, false, true), plan_.sample_rate,
                                              float(opt.music_volume),
                                              std::llround(plan_.length * plan_.sample_rate), errors_);
    part->main_sound = std::make_unique<MainSound>(plan_.sample_rate, part->cut, opt.speed, std::move(music));
    return part;
}

int64_t InProcessChain::run(const QString& path, const std::function<void(int64_t)>& frames_done) {
    // last_sign_ begins at 0, so without this first mark the callback could see a huge gap and
    // stop the opening of the first file.
    alive();
    frames_done_ = frames_done;
    open_output(path);
    std::optional<WatermarkLayer> watermark;
    if (!in_.watermark_path.isEmpty())
        watermark.emplace(in_.watermark_path, plan_.number_of(ChainFile::watermark),
                          QSize(plan_.width, plan_.height), in_.watermark_pos, errors_);
    // Each part is opened only when its turn comes, so one decoder is open at a time.
    std::vector<std::function<std::unique_ptr<Part>()>> parts;
    if (in_.header) parts.push_back([this] { return clip_part(*in_.header, ChainFile::header); });
    parts.push_back([&] { return main_part(watermark ? &*watermark : nullptr); });
    if (in_.tailer) parts.push_back([this] { return clip_part(*in_.tailer, ChainFile::tailer); });
    // The part is a temporary, destroyed at the end of its pass before the next one is built.
    for (size_t i = 0; i < parts.size(); ++i) run_part(*parts[i](), i + 1 == parts.size());
    if (sound_) sound_->finish();
    writer_->finish();
    return written_;
}

void InProcessChain::run_part(Part& part, bool last) {
    if (sound_) sound_->silence_until(sample_at(written_));
    // The seek may land on a key frame before the cut, so take_picture and MainSound still drop
    // what comes too early.
    if (part.cut.start > 0) part.decoder.seek(part.cut.start);
    while (const AVFrame* frame = part.decoder.next()) {
        alive();
        if (part.decoder.is_picture(frame)) {
            take_picture(part, *frame);
        } else if (part.main_sound) {
            sound_->add(part.main_sound->take(*frame, part.decoder.seconds(frame)));
        } else if (part.own_sound) {
            sound_->add(part.own_sound->convert(*frame));
        }
    }
    // Also reached when the cut dropped every picture. The end below is reckoned from last_pts, so
    // it must be set.
    if (part.last_pts == AV_NOPTS_VALUE) throw core::Error("no picture could be decoded");
    if (part.main_sound) sound_->add(part.main_sound->finish(std::llround(plan_.length * plan_.sample_rate)));
    if (part.own_sound) sound_->add(part.own_sound->flush());
    if (part.silence > 0) sound_->silence_until(sound_->samples() + part.silence);
    int64_t end = part.timeline.end_frame(part.last_pts + part.last_length, part.decoder.picture_time_base());
    // The next part starts where the longer of picture and sound ends; a sound a little longer than its
    // picture moves the next part by less than a frame.
    double seconds = double(end) * av_q2d(av_inv_q(frame_rate_));
    // At 30 fps and 48000 Hz, a picture ending on frame 100 with 161000 samples of sound gives
    // 3.354 seconds, or frame 100.625, so the part ends on frame 101. The next part then pads the
    // sound from 161000 to sample 161600 before adding its own.
    if (!last && sound_) {
        seconds = std::max(seconds, double(sound_->samples()) / plan_.sample_rate);
        end = std::llround(seconds * av_q2d(frame_rate_));
    }
    encode_held(part, part.timeline.close(end));
    if (!last && sound_) sound_->silence_until(std::llround(seconds * plan_.sample_rate));
    // The held picture needs this part's steps, so it must not be carried into the next part.
    holding_ = false;
}

void InProcessChain::take_picture(Part& part, const AVFrame& frame) {
    const double seconds = part.decoder.seconds(&frame);
    // The trim keeps pictures from the start on and stops before the end.
    constexpr double kTolerance = 1e-6;
    // The tolerance counts a time a hair below a cut point, left there by floating point, as being
    // on it: such a picture is kept at the start and dropped at the end.
    if (seconds < part.cut.start - kTolerance) return;
    if (part.cut.end && seconds >= *part.cut.end - kTolerance) return;
    const int64_t pts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : 0;
    // The new picture's time settles how long the previous one lasts, so that one is encoded
    // before it is replaced. In a 50 fps output, pictures at 0.00 and 0.04 seconds land on frames
    // 0 and 2, and the first is written twice.
    encode_held(part, part.timeline.arrive(pts, part.decoder.picture_time_base()));
    av_frame_unref(held_.get());
    // The decoder reuses its frame on the next call, so a reference of our own keeps the picture.
    // The target has to be unreferenced first, or its old buffers would leak.
    av_check(av_frame_ref(held_.get(), &frame), "keeping a picture");
    holding_ = true;
    part.last_pts = pts;
    part.last_length = frame.pkt_duration > 0 ? frame.pkt_duration : part.decoder.picture_frame_length();
}

void InProcessChain::encode_held(Part& part, int64_t copies) {
    // Nothing is held before a part's first picture, and zero copies means the picture is dropped
    // without the cost of its steps.
    if (!holding_ || copies <= 0) return;
    AVFrame* picture = part.steps->apply(*held_);
    for (int64_t copy = 0; copy < copies; ++copy) {
        writer_->picture(*picture, written_);
        ++written_;
        // Encoding many copies takes time without any reading, which would otherwise look like a
        // stall at the next read.
        alive();
        if (frames_done_) frames_done_(written_);
    }
}

}  // namespace video
