/*
 * Runs a batch of publish jobs on a thread pool that belongs to the batch. start() creates the run
 * and queues the tasks; each worker calls run_task() and then posts task_ended() back to the run's
 * own thread, where the last one deletes the run.
 */
#include "publish_run.h"

#include <QMetaObject>
#include <QRunnable>
#include <exception>
#include <memory>

#include "core/console.h"
#include "core/error.h"
#include "core/log.h"
#include "core/publishing_settings.h"

namespace {

int publish_workers() {
    try {
        return core::PublishingSettings::load().publish_workers;
    } catch (const core::Error& failure) {
        logger::warning_exception(failure);
        print_console(QStringLiteral("发布设置 publishing.json 有误，按同时发布%1个平台进行：")
                          .arg(core::PublishingSettings::kDefaultWorkers) +
                      QString::fromUtf8(failure.what()));
        return core::PublishingSettings::kDefaultWorkers;
    }
}

}  // namespace

PublishRun::PublishRun(int remaining, int workers) : remaining_(remaining) {
    pool_.setMaxThreadCount(workers);
}

void PublishRun::start(std::vector<PublishTask> tasks, const std::vector<VideoItem>& items) {
    // Without tasks task_ended() would never be called and the run never deleted.
    if (tasks.empty()) return;
    auto* run = new PublishRun(static_cast<int>(tasks.size()), publish_workers());
    // One copy shared by all tasks, which outlives the caller's vector.
    auto shared_items = std::make_shared<const std::vector<VideoItem>>(items);
    for (PublishTask& task : tasks) {
        run->pool_.start(QRunnable::create([run, task = std::move(task), shared_items] {
            run->run_task(task, *shared_items);
            // Reached even after a failed job, as run_task() lets no exception out. Queued
            // delivery keeps remaining_ on one thread, so it needs no lock, but that thread must
            // run an event loop.
            QMetaObject::invokeMethod(
                run, [run] { run->task_ended(); }, Qt::QueuedConnection);
        }));
    }
}

void PublishRun::run_task(const PublishTask& task, const std::vector<VideoItem>& items) {
    // An error that escapes a job would end the whole program from a pool thread; it ends only this job.
    try {
        task.job(task.gid, task.account, items);
    } catch (const std::exception& error) {
        logger::warning_exception(error, task.name);
    } catch (...) {
        logger::warning(task.name + QStringLiteral(": unknown error"));
    }
}

void PublishRun::task_ended() {
    if (--remaining_ == 0) deleteLater();
}
