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
#include "store/db.h"

namespace gather {

DownloadService::DownloadService(core::WorkerPool& pool, QString folder, ExtractorOptions extractor,
                                 QObject* parent)
    : QObject(parent),
      pool_(pool),
      folder_(std::move(folder)),
      extractor_(std::move(extractor)),
      busy_(std::make_shared<BusyLinks>()) {
    qRegisterMetaType<gather::TaskState>();
    qRegisterMetaType<gather::VideoMap>();
}

DownloadService::~DownloadService() = default;

QString DownloadService::todays_folder() {
    // Fixed for the life of the service: a run past midnight keeps the folder of the day it started.
    const QString folder =
        store::stored_data_folders().data + QLatin1Char('/') + files::date(QStringLiteral("%Y%m%d"));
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

namespace {

// A task's state as a download job reports it.
struct TaskReport {
    int task = 0;
    TaskState state = TaskState::Downloading;
    int percent = -1;
};

}  // namespace

QString DownloadService::busy_key(const Task& task) {
    // A link that is both a playlist and a site page is fetched once each way.
    return (task.hls ? QStringLiteral("hls ") : QStringLiteral("site ")) + task.link;
}

std::vector<int> DownloadService::start(std::vector<Task> tasks) {
    std::vector<int> ids;
    std::vector<core::PoolJob> jobs;
    for (const Task& task : tasks) {
        ids.push_back(task.id);
        if (!busy_->take(busy_key(task))) {
            print_console(QStringLiteral("该链接已在下载中，跳过：%1").arg(task.link));
            // Told through the pool like every state, so the caller learns the numbers first.
            jobs.push_back({QStringLiteral("下载视频"), [id = task.id] {
                                core::WorkerPool::report(TaskReport{id, TaskState::Skipped});
                            }});
            continue;
        }
        jobs.push_back({QStringLiteral("下载视频"), [task, folder = folder_, extractor = extractor_,
                                                     busy = busy_] { run(task, folder, extractor, *busy); }});
    }
    if (jobs.empty()) return ids;
    pool_.start(std::move(jobs), kWorkers, {this, [this](const std::any& value) {
                                                const auto& report = std::any_cast<const TaskReport&>(value);
                                                emit task_changed(report.task, report.state, report.percent);
                                            }});
    return ids;
}

void DownloadService::run(const Task& task, const QString& folder, const ExtractorOptions& extractor,
                          BusyLinks& busy) {
    const core::RunningJob running(core::JobKind::download);
    // Progress comes from whichever thread the download reads on.
    const std::function<void(std::any)> report = core::WorkerPool::reporter();
    report(TaskReport{task.id, TaskState::Downloading});
    bool saved = false;
    // A failure ends this task only; the rest of the pool goes on.
    try {
        const LinkDownloader downloader(
            folder,
            [report, id = task.id](int percent) {
                report(TaskReport{id, TaskState::Downloading, percent});
            },
            extractor);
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
    busy.release(busy_key(task));
    report(TaskReport{task.id, saved ? TaskState::Done : TaskState::Failed});
}

bool DownloadService::BusyLinks::take(const QString& key) {
    std::lock_guard guard(lock);
    return links.insert(key).second;
}

void DownloadService::BusyLinks::release(const QString& key) {
    std::lock_guard guard(lock);
    links.erase(key);
}

}  // namespace gather
