#include "chain_plan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.h"

namespace video {

namespace {

constexpr int kFallbackSampleRate = 44100;

// The crop step rounds the corner down to whole chroma blocks, as ffmpeg's crop filter does.
CropRect clamp_crop(const CropRect& rect, int width, int height) {
    const int x = std::clamp(rect.x, 0, width - 2);
    const int y = std::clamp(rect.y, 0, height - 2);
    return {x - x % 2, y - y % 2, even_size(std::clamp(rect.width, 2, width - x)),
            even_size(std::clamp(rect.height, 2, height - y))};
}

void plan_cut(const ChainInputs& in, ChainPlan& plan) {
    const VideoOptions& opt = in.options;
    const double duration = in.source.info.duration;
    if (opt.speed <= 0) throw core::Error("speed must be above 0, got " + std::to_string(opt.speed));
    const int remove_start = std::max(opt.remove_start, 0);
    const int remove_end = std::max(opt.remove_end, 0);
    plan.cut = remove_start > 0 || remove_end > 0;
    plan.cut_start = remove_start;
    plan.cut_end = remove_end > 0 ? duration - remove_end : duration;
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
    plan.common_height = src.height;
    for (const auto* clip : {&in.header, &in.tailer})
        if (*clip) plan.common_height = std::min(plan.common_height, (*clip)->info.height);
    plan.common_height = even_size(plan.common_height);
    plan.canvas_width = plan.scaled_width(plan.width, plan.height);
    for (const auto* clip : {&in.header, &in.tailer})
        if (*clip)
            plan.canvas_width =
                std::max(plan.canvas_width, plan.scaled_width((*clip)->info.width, (*clip)->info.height));
    plan.compose_audio = src.has_audio() || !in.bgm_path.isEmpty() ||
                         (in.header && in.header->info.has_audio()) ||
                         (in.tailer && in.tailer->info.has_audio());
}

}  // namespace

int even_size(int value) {
    return std::max(2, value - value % 2);
}

int ChainPlan::scaled_width(int part_width, int part_height) const {
    return even_size(int(std::lround(double(part_width) * common_height / std::max(part_height, 1))));
}

ChainPlan plan_chain(const ChainInputs& inputs) {
    ChainPlan plan;
    const MediaInfo& src = inputs.source.info;
    plan.sample_rate = src.has_audio() && src.sample_rate > 0 ? src.sample_rate : kFallbackSampleRate;
    plan_cut(inputs, plan);
    plan_canvas(inputs, plan);
    return plan;
}

}  // namespace video
