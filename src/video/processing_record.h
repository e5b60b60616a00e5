#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "video_options.h"

namespace video {

enum class RunState { idle, running, done, failed };

// What a worker tells about one row while the interface thread polls it once a second.
struct RowProgress {
    std::atomic<int> process_num{0};  // percent of the row's last run
    std::atomic<RunState> state{RunState::idle};
};

// One imported video of the processing page and the options it will be processed with.
struct ProcessingRecord {
    bool checked = true;
    QString title;
    QString filepath;
    VideoOptions options;
    QString music_name = QStringLiteral("-");
    // Shared with the row's running job, which may outlive the list when the operator imports again.
    std::shared_ptr<RowProgress> progress = std::make_shared<RowProgress>();
};

}  // namespace video
