#pragma once

#include <QString>
#include <QStringList>

#include "chain_plan.h"

namespace video {

// One ffmpeg run: its arguments (no program name), what it reads and what it will write. The output is
// an MP4 whatever the file's name.
struct EncodeJob {
    QStringList arguments;
    qint64 total_frames = 0;
    int width = 0;
    int height = 0;
    bool has_audio = false;
};

// Builds the single filter graph of the planned chain. Pure: reads no file and starts nothing.
EncodeJob build_encode_job(const ChainPlan& plan, const QString& dst_video_filename);
// The same after planning the inputs; throws core::Error for options that leave no video (a cut longer
// than the source, a speed of 0).
EncodeJob build_encode_job(const ChainInputs& inputs, const QString& dst_video_filename);

}  // namespace video
