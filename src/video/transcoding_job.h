#pragma once

#include <QString>
#include <memory>

#include "processing_record.h"
#include "video_options.h"

namespace video {

// One row of a batch, with the options as they stood when the batch started.
struct TranscodingJob {
    QString title;
    QString filepath;
    VideoOptions options;
    QString output_path;
    std::shared_ptr<RowProgress> progress;
};

// Runs one row from start to end on the calling worker, keeping its progress and state current. A failure
// marks the row failed and is thrown on, for the pool to tell.
void transcoding_video(const TranscodingJob& job);

}  // namespace video
