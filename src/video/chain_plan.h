#pragma once

#include <QStringList>
#include <QtGlobal>
#include <vector>

#include "chain_inputs.h"

namespace video {

// The files a chain may read; both engines number them in plan order in decoder complaints.
enum class ChainFile { source, header, watermark, music, tailer };

// The inputs, sizes, cut, lengths and file order of one chain, worked out once and shared by both engines.
struct ChainPlan {
    ChainInputs inputs;
    std::vector<ChainFile> files;  // the files read, each once, in the order the engines number them
    qint64 total_frames = 0;       // of the output, at the source's frame rate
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
    // Where a part of this width starts on the canvas: centred, on an even column for the chroma blocks.
    int canvas_x(int part_width) const;
    // The output's picture size.
    int out_width() const { return composing ? canvas_width : width; }
    int out_height() const { return composing ? common_height : height; }
    // The file's number in plan order; -1 when the chain does not read it.
    int number_of(ChainFile file) const;
    QString path_of(ChainFile file) const;
    // The paths of the files read, in plan order.
    QStringList file_paths() const;
};

// yuv420p needs even sizes; nothing narrower than two pixels survives.
int even_size(int value);

// Throws core::Error for options that leave no video (a cut longer than the source, a speed of 0).
ChainPlan plan_chain(const ChainInputs& inputs);

}  // namespace video
