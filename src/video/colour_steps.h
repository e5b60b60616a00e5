#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace video {

// The colour steps on a yuv420p picture in place, computed on its RGB values as ffmpeg's converter gives
// them (BT.601, limited range, each chroma sample shared by its 2 x 2 pixels): every component multiplied
// by `light` and capped at 255, then, when `grey`, every pixel the plain mean of its three components.
void colour_steps(AVFrame& picture, float light, bool grey);

}  // namespace video
