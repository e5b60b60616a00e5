#include "transcoding_job.h"

#include "core/console.h"
#include "core/running_job.h"
#include "transcoding_bar_logger.h"
#include "video_helper.h"

namespace video {

void transcoding_video(const TranscodingJob& job) {
    const core::RunningJob running(core::JobKind::processing);
    job.progress->state = RunState::running;
    print_console(QStringLiteral("开始转码视频：%1").arg(job.title));
    try {
        VideoHelper helper(job.filepath);
        TranscodingBarLogger logger(job.progress->process_num);
        helper.start(job.options, job.output_path, logger);
    } catch (...) {
        job.progress->state = RunState::failed;
        throw;
    }
    job.progress->state = RunState::done;
    print_console(QStringLiteral("转码视频完成：%1").arg(job.title));
}

}  // namespace video
