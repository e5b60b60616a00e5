#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <vector>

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

// The jobs of one "转码" click on a pool of three workers of their own. Nobody waits for them: the batch
// lives on the interface thread and deletes itself, with its pool, once its last job has ended.
class TranscodingBatch : public QObject {
    Q_OBJECT
  public:
    static constexpr int kWorkers = 3;

    static void start(std::vector<TranscodingJob> jobs);
    // One job from start to end on the calling thread; its failure ends only the job, told in the console.
    static void transcoding_video(const TranscodingJob& job);

  private:
    explicit TranscodingBatch(int remaining);
    void job_ended();

    QThreadPool pool_;
    int remaining_;
};

}  // namespace video
