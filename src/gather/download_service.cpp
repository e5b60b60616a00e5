#include "download_service.h"

#include <QRunnable>

#include "core/console.h"
#include "core/files.h"
#include "core/log.h"
#include "core/running_job.h"
#include "gather_video_by_user_update.h"
#include "link_downloader.h"

namespace gather {

DownloadService::DownloadService(QString folder, ExtractorOptions extractor, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), extractor_(std::move(extractor)) {
    qRegisterMetaType<gather::TaskState>();
    qRegisterMetaType<gather::VideoMap>();
}

DownloadService::~DownloadService() {
    for (const std::unique_ptr<Pool>& pool : pools_) pool->threads.waitForDone();
    for (GatherVideoByUserUpdate* search : searches_) search->wait();
}

std::vector<int> DownloadService::download_links(const LinkBatch& batch) {
    std::vector<Task> tasks;
    for (const QString& link : batch.hls) tasks.push_back({next_id_++, link, true});
    for (const QString& link : batch.site) tasks.push_back({next_id_++, link, false});
    return start(std::move(tasks));
}

std::vector<int> DownloadService::download_pages(const QStringList& source_urls) {
    std::vector<Task> tasks;
    for (const QString& link : source_urls) tasks.push_back({next_id_++, link, false});
    return start(std::move(tasks));
}

void DownloadService::search_authors(const QStringList& links, int page_num) {
    auto* search = new GatherVideoByUserUpdate(links, page_num, this);
    searches_.push_back(search);
    connect(search, &GatherVideoByUserUpdate::video_data, this, &DownloadService::video_data);
    connect(search, &QThread::finished, this, [this, search] {
        searches_.remove(search);
        search->deleteLater();
    });
    search->start();
}

QString DownloadService::busy_key(const Task& task) {
    // A link that is both a playlist and a site page is fetched once each way.
    return (task.hls ? QStringLiteral("hls ") : QStringLiteral("site ")) + task.link;
}

std::vector<int> DownloadService::start(std::vector<Task> tasks) {
    std::vector<int> ids;
    if (tasks.empty()) return ids;
    auto owned = std::make_unique<Pool>();
    Pool* pool = owned.get();
    pool->threads.setMaxThreadCount(kWorkers);
    for (const Task& task : tasks) {
        ids.push_back(task.id);
        bool taken;
        {
            std::lock_guard guard(busy_lock_);
            taken = busy_.insert(busy_key(task)).second;
        }
        if (!taken) {
            print_console(QStringLiteral("该链接已在下载中，跳过：%1").arg(task.link));
            // The caller learns the numbers first, then the states.
            QMetaObject::invokeMethod(
                this, [this, id = task.id] { emit task_changed(id, TaskState::Skipped, -1); },
                Qt::QueuedConnection);
            continue;
        }
        ++pool->remaining;
        pool->threads.start(QRunnable::create([this, pool, task] {
            run(task);
            QMetaObject::invokeMethod(
                this, [this, pool] { task_ended(pool); }, Qt::QueuedConnection);
        }));
    }
    if (pool->remaining > 0) pools_.push_back(std::move(owned));
    return ids;
}

void DownloadService::run(const Task& task) {
    const core::RunningJob running(core::JobKind::download);
    emit task_changed(task.id, TaskState::Downloading, -1);
    bool saved = false;
    // A failure ends this task only; the rest of the pool goes on.
    try {
        const LinkDownloader downloader(
            folder_,
            [this, id = task.id](int percent) { emit task_changed(id, TaskState::Downloading, percent); },
            extractor_);
        if (task.hls) {
            downloader.download_m3u8(task.link, files::md5str(task.link));
            saved = true;
        } else {
            saved = downloader.handle_other(task.link);
        }
    } catch (const std::exception& error) {
        logger::warning_exception(error, QStringLiteral("download of ") + task.link);
    } catch (...) {
        logger::warning(QStringLiteral("download of %1: unknown error").arg(task.link));
    }
    {
        std::lock_guard guard(busy_lock_);
        busy_.erase(busy_key(task));
    }
    emit task_changed(task.id, saved ? TaskState::Done : TaskState::Failed, -1);
}

void DownloadService::task_ended(Pool* pool) {
    if (--pool->remaining > 0) return;
    pools_.remove_if([pool](const std::unique_ptr<Pool>& owned) { return owned.get() == pool; });
}

}  // namespace gather
