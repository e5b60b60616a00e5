#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace video {

// The colour steps from a yuv420p or yuv422p picture into a yuv420p one of the same size (the same frame
// for a yuv420p picture in place), computed on its RGB values as ffmpeg's converter gives them (BT.601,
// limited range, each chroma sample shared by the pixels it covers): every component multiplied by
// `light` and capped at 255, then, when `grey`, every pixel the plain mean of its three components.
void colour_steps(const AVFrame& from, AVFrame& to, float light, bool grey);

}  // namespace video
