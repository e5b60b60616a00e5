#pragma once

#include <QSize>

#include "av_handles.h"
#include "video/video_options.h"

namespace video {

class WatermarkLayer;

// What happens to each picture of one part of the chain, in this order.
struct PictureRecipe {
    int rotation = 0;              // clockwise degrees that turn the decoded picture upright
    std::optional<CropRect> crop;  // the region kept of the upright picture; nothing: all of it
    bool mirror = false;
    const WatermarkLayer* watermark = nullptr;
    QSize scaled;  // the size after scaling; empty: no scaling
    float light = 1.0f;
    bool grey = false;
    QSize canvas;  // the black canvas the picture is laid on; empty: none
    int canvas_x = 0;
};

// Turns decoded pictures into the encoder's yuv420p pictures: crop, mirror, watermark, a shrink before the
// colour steps (fewer pixels to colour) or a growth after them, then the canvas. libswscale only scales and
// converts formats; the other steps work on the planes.
class PictureSteps {
  public:
    explicit PictureSteps(const PictureRecipe& recipe) : recipe_(recipe) {}
    // The finished picture, owned by this object until the next call.
    AVFrame* apply(const AVFrame& decoded);

  private:
    const AVFrame& upright(const AVFrame& decoded);
    AVFrame& scale(const AVFrame& from, CropRect region, QSize size, FramePtr& to,
                   AVPixelFormat format = AV_PIX_FMT_YUV420P);
    AVFrame& owned_copy(const AVFrame& from, CropRect region, bool mirror);
    bool colours() const { return recipe_.light != 1.0f || recipe_.grey; }

    PictureRecipe recipe_;
    FramePtr converted_;
    FramePtr turned_;
    FramePtr copy_;
    FramePtr scaled_;
    FramePtr full_colour_;
    FramePtr canvas_;
    ScalerPtr converter_;
    ScalerPtr scaler_;
};

}  // namespace video
