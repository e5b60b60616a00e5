#pragma once

#include "filter_graph.h"

namespace video {

// The sizes, cut and lengths of one chain, worked out once and shared by both engines.
struct ChainPlan {
    bool cut = false;
    double cut_start = 0;
    double cut_end = 0;  // on the source's timeline
    double length = 0;   // seconds of the main part after cut and speed
    CropRect crop;       // the region kept, clamped and made even (the whole picture without a crop)
    int width = 0;       // the main picture after the crop
    int height = 0;
    bool composing = false;  // an intro or an outro joins the main part
    int common_height = 0;   // the height every part is scaled to when composing
    int canvas_width = 0;    // the width of the joined picture when composing
    bool compose_audio = false;
    int sample_rate = 0;  // of every sound in the output

    // The width of a part scaled to the common height.
    int scaled_width(int part_width, int part_height) const;
    // The output's picture size.
    int out_width() const { return composing ? canvas_width : width; }
    int out_height() const { return composing ? common_height : height; }
};

// yuv420p needs even sizes; nothing narrower than two pixels survives.
int even_size(int value);

// Throws core::Error for options that leave no video (a cut longer than the source, a speed of 0).
ChainPlan plan_chain(const ChainInputs& inputs);

}  // namespace video
