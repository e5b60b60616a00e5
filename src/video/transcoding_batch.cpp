#include "transcoding_batch.h"

#include <QMetaObject>
#include <QRunnable>
#include <exception>

#include "core/console.h"
#include "core/log.h"
#include "transcoding_bar_logger.h"
#include "video_helper.h"

namespace video {

TranscodingBatch::TranscodingBatch(int remaining) : remaining_(remaining) {
    pool_.setMaxThreadCount(kWorkers);
}

void TranscodingBatch::start(std::vector<TranscodingJob> jobs) {
    if (jobs.empty()) return;
    auto* batch = new TranscodingBatch(static_cast<int>(jobs.size()));
    for (TranscodingJob& job : jobs) {
        job.progress->process_num = 0;
        job.progress->state = RunState::idle;
        batch->pool_.start(QRunnable::create([batch, job = std::move(job)] {
            transcoding_video(job);
            QMetaObject::invokeMethod(
                batch, [batch] { batch->job_ended(); }, Qt::QueuedConnection);
        }));
    }
}

void TranscodingBatch::transcoding_video(const TranscodingJob& job) {
    job.progress->state = RunState::running;
    print_console(QStringLiteral("开始转码视频：%1").arg(job.title));
    // An error that escapes a job would end the whole program from a pool thread; it ends only this row.
    try {
        VideoHelper helper(job.filepath);
        TranscodingBarLogger logger(job.progress->process_num);
        helper.start(job.options, job.output_path, logger);
    } catch (const std::exception& error) {
        job.progress->state = RunState::failed;
        print_console(QStringLiteral("转码视频失败：%1：%2").arg(job.title, QString::fromUtf8(error.what())));
        logger::warning_exception(error, QStringLiteral("transcoding_video ") + job.filepath);
        return;
    } catch (...) {
        job.progress->state = RunState::failed;
        print_console(QStringLiteral("转码视频失败：%1").arg(job.title));
        logger::warning(QStringLiteral("transcoding_video %1: unknown error").arg(job.filepath));
        return;
    }
    job.progress->state = RunState::done;
    print_console(QStringLiteral("转码视频完成：%1").arg(job.title));
}

void TranscodingBatch::job_ended() {
    if (--remaining_ == 0) deleteLater();
}

}  // namespace video
