/*
 * Works out the numbers of a chain before anything runs: the time range kept, the picture sizes,
 * the files read and the expected frame count. plan_chain fills one ChainPlan through four
 * helpers, where plan_frames needs the length that plan_cut set. The plan keeps a copy of the
 * inputs, so path_of can answer later from the plan alone. scaled_width depends on common_height,
 * which is set only when an intro or outro is joined.
 */
#include "chain_plan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.h"

namespace video {

namespace {

// Used when the source has no sound or gives no usable rate, so that music or an intro's sound
// still has a rate to go by.
constexpr int kFallbackSampleRate = 44100;

// The crop step rounds the corner down to whole chroma blocks, as ffmpeg's crop filter does.
CropRect clamp_crop(const CropRect& rect, int width, int height) {
    // The picture must be at least 2 by 2, or the clamp bounds would cross. The size is limited
    // from the corner before it is rounded down: x 101 and width 1900 in a 1920 picture give x 100
    // and width 1818.
    const int x = std::clamp(rect.x, 0, width - 2);
    const int y = std::clamp(rect.y, 0, height - 2);
    return {x - x % 2, y - y % 2, even_size(std::clamp(rect.width, 2, width - x)),
            even_size(std::clamp(rect.height, 2, height - y))};
}

// Negative removals count as 0. A 60 s source with 5 s off the start, 10 s off the end and speed
// 1.25 keeps 5 to 50, so length is 45 / 1.25 = 36 s.
void plan_cut(const ChainInputs& in, ChainPlan& plan) {
    const VideoOptions& opt = in.options;
    const double duration = in.source.info.duration;
    if (opt.speed <= 0) throw core::Error("speed must be above 0, got " + std::to_string(opt.speed));
    const int remove_start = std::max(opt.remove_start, 0);
    const int remove_end = std::max(opt.remove_end, 0);
    plan.cut = remove_start > 0 || remove_end > 0;
    plan.cut_start = remove_start;
    plan.cut_end = remove_end > 0 ? duration - remove_end : duration;
    // Also catches a source of zero duration when nothing is cut.
    if (plan.cut_end <= plan.cut_start)
        throw core::Error("cutting " + std::to_string(remove_start) + " s and " + std::to_string(remove_end) +
                          " s leaves nothing of a " + std::to_string(duration) + " s video");
    plan.length = (plan.cut_end - plan.cut_start) / opt.speed;
}

// Intro, video and outro share the smallest height, measured on the uncropped source.
void plan_canvas(const ChainInputs& in, ChainPlan& plan) {
    const MediaInfo& src = in.source.info;
    plan.crop = {0, 0, even_size(src.width), even_size(src.height)};
    if (in.options.crop_rect) plan.crop = clamp_crop(*in.options.crop_rect, src.width, src.height);
    plan.width = plan.crop.width;
    plan.height = plan.crop.height;
    plan.composing = in.header || in.tailer;
    if (!plan.composing) return;
    // The minimum starts from the source's full height, so a crop lower than this is scaled up to
    // it.
    plan.common_height = src.height;
    for (const auto* clip : {&in.header, &in.tailer})
        if (*clip) plan.common_height = std::min(plan.common_height, (*clip)->info.height);
    plan.common_height = even_size(plan.common_height);
    // Widths follow from common_height, so it must be final and even by now. A 1920x1080 main part
    // with a 1080x1920 outro gives height 1080 and widths 1920 and 608, so the canvas is 1920
    // wide.
    plan.canvas_width = plan.scaled_width(plan.width, plan.height);
    for (const auto* clip : {&in.header, &in.tailer})
        if (*clip)
            plan.canvas_width =
                std::max(plan.canvas_width, plan.scaled_width((*clip)->info.width, (*clip)->info.height));
    // One part with sound, or music, is enough for the joined output to have sound.
    plan.compose_audio = src.has_audio() || !in.bgm_path.isEmpty() ||
                         (in.header && in.header->info.has_audio()) ||
                         (in.tailer && in.tailer->info.has_audio());
}

// Numbered as the graph adds them: the source, the intro, the main part's watermark and music, the outro.
void plan_files(const ChainInputs& in, ChainPlan& plan) {
    // The position in this list is the number that number_of returns, so the order must match the
    // one in which inputs are opened.
    plan.files = {ChainFile::source};
    if (in.header) plan.files.push_back(ChainFile::header);
    if (!in.watermark_path.isEmpty()) plan.files.push_back(ChainFile::watermark);
    if (!in.bgm_path.isEmpty()) plan.files.push_back(ChainFile::music);
    if (in.tailer) plan.files.push_back(ChainFile::tailer);
}

// Each part rounded to whole frames at the source's rate on its own, as the parts are joined.
void plan_frames(const ChainInputs& in, ChainPlan& plan) {
    // Rounding per part matters: three parts of 10.01 s at 25 fps give 250 frames each, 750 in
    // all, while their sum would round to 751.
    const auto frames = [&in](double seconds) { return std::llround(seconds * in.source.info.fps_value); };
    plan.total_frames = frames(plan.length);
    for (const auto* clip : {&in.header, &in.tailer})
        if (*clip) plan.total_frames += frames((*clip)->info.duration);
}

}  // namespace

int even_size(int value) {
    // 7 becomes 6, and 1 or 0 becomes 2.
    return std::max(2, value - value % 2);
}

int ChainPlan::scaled_width(int part_width, int part_height) const {
    // The lower bound of 1 avoids dividing by a height of 0.
    return even_size(int(std::lround(double(part_width) * common_height / std::max(part_height, 1))));
}

int ChainPlan::canvas_x(int part_width) const {
    // On a 1920 canvas a part 608 wide starts at 656; an odd result moves one column left.
    const int x = (canvas_width - part_width) / 2;
    return x - x % 2;
}

int ChainPlan::number_of(ChainFile file) const {
    const auto found = std::find(files.begin(), files.end(), file);
    return found == files.end() ? -1 : int(found - files.begin());
}

QString ChainPlan::path_of(ChainFile file) const {
    switch (file) {
        case ChainFile::source:
            return inputs.source.path;
        case ChainFile::header:
            return inputs.header ? inputs.header->path : QString();
        case ChainFile::watermark:
            return inputs.watermark_path;
        case ChainFile::music:
            return inputs.bgm_path;
        case ChainFile::tailer:
            return inputs.tailer ? inputs.tailer->path : QString();
    }
    // Reached only for a value outside the enum, since each named file returns above.
    return {};
}

QStringList ChainPlan::file_paths() const {
    QStringList paths;
    for (ChainFile file : files) paths << path_of(file);
    return paths;
}

ChainPlan plan_chain(const ChainInputs& inputs) {
    ChainPlan plan;
    plan.inputs = inputs;
    const MediaInfo& src = inputs.source.info;
    plan.sample_rate = src.has_audio() && src.sample_rate > 0 ? src.sample_rate : kFallbackSampleRate;
    plan_cut(inputs, plan);
    plan_canvas(inputs, plan);
    plan_files(inputs, plan);
    plan_frames(inputs, plan);
    return plan;
}

}  // namespace video
