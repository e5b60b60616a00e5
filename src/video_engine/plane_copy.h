#pragma once

#include "av_handles.h"
#include "video/video_options.h"

namespace video {

// Copies the region of a yuv420p picture (even corner and size) into `to`, which has the region's size,
// mirrored left-right when asked.
void copy_region(const AVFrame& from, const CropRect& region, bool mirror, AVFrame& to);
// The yuv420p picture turned clockwise by 90, 180 or 270 degrees.
FramePtr turned(const AVFrame& from, int degrees);
// Lays a yuv420p picture on the black canvas at column x (even), top row 0.
void pad_into(const AVFrame& picture, int x, AVFrame& canvas);

}  // namespace video
