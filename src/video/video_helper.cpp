#include "video_helper.h"

#include <QFileInfo>

#include "chain_child.h"
#include "core/error.h"
#include "core/process_runner.h"
#include "filter_graph.h"
#include "frame_bar.h"
#include "music_file.h"
#include "option_checks.h"
#include "partial_output.h"
#include "tool_errors.h"

namespace video {

namespace {

// Progress comes twice a second while frames flow; a long silence is a hung encoder.
constexpr std::chrono::minutes kEncoderStall{2};
// x264's own choice for the cores there are, as ffmpeg leaves it.
constexpr int kEncoderThreads = 0;
// Durations rounded to whole frames, once per part joined, may miss the planned count by this much.
constexpr qint64 kFramesRoundedAway = 2;

bool usable_file(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

std::optional<ClipInput> optional_clip(const QString& path) {
    if (!usable_file(path)) return std::nullopt;
    ClipInput clip{path, probe_media(path)};
    if (!clip.info.has_video()) throw core::Error("no picture in " + path.toStdString());
    return clip;
}

// ffmpeg goes on past packets it cannot decode and may end well: a damaged input must still fail the job.
void check_decoding(const ToolErrors& errors, const ChainPlan& plan) {
    if (errors.undecodable().empty()) return;
    const auto [input, count] = *errors.undecodable().begin();
    const QStringList paths = plan.file_paths();
    const QString file = input < paths.size() ? paths.at(input) : QString::number(input);
    core::Error error(QStringLiteral("视频解码出错：%1（%2 处无法解码）：%3")
                          .arg(file)
                          .arg(count)
                          .arg(errors.summary())
                          .toStdString());
    error.add_log_detail("ffmpeg said:\n" + errors.all().toStdString());
    throw error;
}

// A source cut off after its index still opens with its full length, and ffmpeg stops early without
// complaint.
void check_frames(const FrameBar& bar, const ChainPlan& plan, const QString& source) {
    if (bar.frames_written() + kFramesRoundedAway >= plan.total_frames) return;
    throw core::Error(QStringLiteral("视频不完整：%1 只转出 %2 帧，应有 %3 帧")
                          .arg(source)
                          .arg(bar.frames_written())
                          .arg(plan.total_frames)
                          .toStdString());
}

}  // namespace

VideoHelper::VideoHelper(const QString& src_video_filepath)
    : src_video_filepath_(src_video_filepath), source_(probe_media(src_video_filepath)) {
    if (!source_.has_video() || source_.duration <= 0 || source_.fps_value <= 0)
        throw core::Error("no readable picture in " + src_video_filepath.toStdString());
}

bool VideoHelper::download_music(std::optional<qint64> music_id) {
    bgm_filepath_.clear();
    if (!music_id || *music_id == 0) return false;
    const QString path = music_file_path(*music_id);
    ensure_music_file(*music_id, path);
    bgm_filepath_ = path;
    return true;
}

void VideoHelper::use_music_file(const QString& path) {
    if (!usable_file(path)) throw core::Error("no music file " + path.toStdString());
    bgm_filepath_ = path;
    local_music_ = true;
}

void VideoHelper::run_graph(const ChainPlan& plan, const QString& path, FrameBar& bar,
                            ToolErrors& errors) const {
    core::ProcessSpec spec;
    spec.program = QStringLiteral("ffmpeg");
    spec.arguments = build_encode_job(plan, path).arguments;
    spec.on_stdout_line = [&bar](const QString& line) { bar.feed(line); };
    spec.on_stderr_line = [&errors](const QString& line) { errors.add(line); };
    spec.stall_limit = kEncoderStall;
    const core::ProcessResult result = core::ProcessRunner(std::move(spec)).run();
    if (!result.ok()) throw errors.failure(QStringLiteral("ffmpeg"), result.describe());
}

void VideoHelper::run_inprocess(const ChainPlan& plan, const QString& path, FrameBar& bar,
                                ToolErrors& errors) const {
    run_chain_child({plan.inputs, path, kEncoderStall, kEncoderThreads}, bar, errors);
}

std::pair<QString, QString> VideoHelper::get_pos(const QString& position) {
    if (position == QLatin1String("right_top")) return {QStringLiteral("right"), QStringLiteral("top")};
    if (position == QLatin1String("left_bottom")) return {QStringLiteral("left"), QStringLiteral("bottom")};
    if (position == QLatin1String("right_bottom")) return {QStringLiteral("right"), QStringLiteral("bottom")};
    return {QStringLiteral("left"), QStringLiteral("top")};
}

ChainInputs VideoHelper::chain_inputs_for(const VideoOptions& video_info) const {
    check_options(video_info);
    ChainInputs inputs;
    inputs.source = {src_video_filepath_, source_};
    inputs.options = video_info;
    if (usable_file(video_info.watermark_filepath)) {
        inputs.watermark_path = video_info.watermark_filepath;
        const MediaInfo mark = probe_image(video_info.watermark_filepath);
        inputs.watermark_size = QSize(mark.width, mark.height);
        inputs.watermark_pos = get_pos(video_info.watermark_position);
    }
    if (usable_file(bgm_filepath_)) inputs.bgm_path = bgm_filepath_;
    inputs.header = optional_clip(video_info.header_filepath);
    inputs.tailer = optional_clip(video_info.tailer_filepath);
    return inputs;
}

ChainPlan VideoHelper::plan(const VideoOptions& video_info) const {
    return plan_chain(chain_inputs_for(video_info));
}

void VideoHelper::start(const VideoOptions& video_info, const QString& dst_video_filename,
                        ProgressLogger& logger) {
    if (!local_music_) download_music(video_info.music_id);
    check_output(dst_video_filename, chain_inputs(src_video_filepath_, video_info, bgm_filepath_));
    PartialOutput output(dst_video_filename);
    const ChainPlan chain = plan(video_info);
    FrameBar bar(logger, chain.total_frames);
    ToolErrors errors;
    if (engine_ == ChainEngine::graph)
        run_graph(chain, output.path(), bar, errors);
    else
        run_inprocess(chain, output.path(), bar, errors);
    check_frames(bar, chain, src_video_filepath_);
    check_decoding(errors, chain);
    output.commit();
    bar.finish();
}

}  // namespace video
