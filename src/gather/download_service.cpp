#include "download_service.h"

#include <QDir>

#include "core/console.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/running_job.h"
#include "gather_site.h"
#include "gather_video_by_user_update.h"
#include "link_downloader.h"

namespace gather {

DownloadService::DownloadService(core::WorkerPool& pool, QString folder, ExtractorOptions extractor,
                                 QObject* parent)
    : QObject(parent), pool_(pool), folder_(std::move(folder)), extractor_(std::move(extractor)) {
    qRegisterMetaType<gather::TaskState>();
    qRegisterMetaType<gather::VideoMap>();
}

DownloadService::~DownloadService() {
    pool_.wait_for_done();
}

QString DownloadService::todays_folder() {
    // Fixed for the life of the service: a run past midnight keeps the folder of the day it started.
    const QString folder =
        locations::stored_data_folders().data + QLatin1Char('/') + files::date(QStringLiteral("%Y%m%d"));
    QDir().mkpath(folder);
    return folder;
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
    auto result = std::make_shared<VideoMap>();
    const GatherVideoByUserUpdate search(links, page_num);
    // The page waits for an answer: a search that broke off still hands over an empty result.
    pool_.run_then(
        QStringLiteral("搜索作者视频"), [search, result] { *result = search.run(); }, this,
        [this, result] { emit video_data(*result); });
}

QString DownloadService::busy_key(const Task& task) {
    // A link that is both a playlist and a site page is fetched once each way.
    return (task.hls ? QStringLiteral("hls ") : QStringLiteral("site ")) + task.link;
}

std::vector<int> DownloadService::start(std::vector<Task> tasks) {
    std::vector<int> ids;
    std::vector<core::PoolJob> jobs;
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
        jobs.push_back({QStringLiteral("下载视频"), [this, task] { run(task); }});
    }
    if (!jobs.empty()) pool_.start(std::move(jobs), kWorkers);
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
            saved = download_by_site(downloader, task.link);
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

}  // namespace gather
