#include "publishing_service.h"

#include <atomic>
#include <mutex>

#include "core/console.h"
#include "core/db.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/publishing_settings.h"
#include "core/running_job.h"
#include "core/worker_pool.h"
#include "platform_catalogue.h"

namespace platforms {

namespace {

// With a Grid the operator may run more platforms at once. A broken file is told here, once per run; the
// jobs' browsers then fall back to the defaults as well.
int publish_workers() {
    const core::PublishingSettings settings = core::PublishingSettings::load();
    if (!settings.problem.isEmpty()) {
        logger::warning(QStringLiteral("publishing.json set aside: ") + settings.problem);
        print_console(
            QStringLiteral(
                "发布设置 publishing.json 有误，全部按默认设置（本机浏览器，同时发布%1个平台）进行：")
                .arg(core::PublishingSettings::kDefaultWorkers) +
            settings.problem);
    }
    return settings.publish_workers;
}

}  // namespace

// What the pool's threads report through: the service may be gone before its last run ends.
struct PublishingService::Link {
    std::mutex lock;
    PublishingService* service = nullptr;

    // Queued to the service's own thread, where the signals are emitted; dropped if the service goes first.
    void report(const QString& tag, bool published, bool last) {
        std::lock_guard guard(lock);
        if (!service) return;
        QMetaObject::invokeMethod(
            service,
            [target = service, tag, published, last] {
                emit target->jobFinished(tag, published);
                if (last) emit target->runFinished();
            },
            Qt::QueuedConnection);
    }
};

// One account's share of a run: its job, and its items in pieces of one when a pace parts them.
struct PublishingService::AccountRun {
    std::shared_ptr<Link> link;
    std::shared_ptr<std::atomic<int>> remaining;
    QString tag;
    QString name;
    PublishJob job;
    AccountRecord account;
    qint64 gid = 0;
    std::shared_ptr<const std::vector<VideoItem>> items;
    std::chrono::milliseconds pace{};

    std::size_t piece_end(std::size_t first) const {
        return pace.count() > 0 ? std::min(first + 1, items->size()) : items->size();
    }
};

PublishingService::PublishingService(core::WorkerPool& pool, QObject* parent)
    : QObject(parent), pool_(pool), link_(std::make_shared<Link>()) {
    link_->service = this;
}

PublishingService::~PublishingService() {
    std::lock_guard guard(link_->lock);
    link_->service = nullptr;
}

QString PublishingService::data_folder() const {
    return config::stored_data_folders().data;
}

std::vector<VideoItem> PublishingService::tasks() const {
    return db::video_list();
}

void PublishingService::add_task(const VideoItem& item) {
    db::video_insert(item);
}

void PublishingService::remove_task(qint64 id) {
    db::video_delete(id);
}

void PublishingService::publish(qint64 gid, const AccountMap& accounts, const std::vector<VideoItem>& items,
                                std::chrono::milliseconds pace) {
    auto shared_items = std::make_shared<const std::vector<VideoItem>>(items);
    std::vector<AccountRun> runs;
    for (const auto& [tag, account] : accounts) {
        const PlatformInfo* platform = find_platform(tag);
        const QString name = platform ? platform->publish_job_name() : QString();
        const PublishJob* job = platform ? find_publish_job(name) : nullptr;
        if (!job) {
            print_console(QStringLiteral("没有%1方法").arg(name));
            continue;
        }
        if (account.password_lost)
            print_console(QStringLiteral("%1账号%2保存的密码无法读取，请在\"账号管理\"中重新输入密码")
                              .arg(platform->display_name, account.username));
        runs.push_back({link_, nullptr, tag, platform->display_name, *job, account, gid, shared_items, pace});
    }
    auto remaining = std::make_shared<std::atomic<int>>(static_cast<int>(runs.size()));
    std::vector<core::PoolJob> jobs;
    for (AccountRun& run : runs) {
        run.remaining = remaining;
        jobs.push_back(piece_job(std::make_shared<const AccountRun>(std::move(run)), 0, true, nullptr));
    }
    pool_.start(std::move(jobs), publish_workers());
    print_console(QStringLiteral("开始发布任务。。。"));
}

core::PoolJob PublishingService::piece_job(std::shared_ptr<const AccountRun> run, std::size_t first,
                                           bool published, std::shared_ptr<void> pause) {
    const QString what = run->name + QStringLiteral("发布任务");
    return {what, [run, first, published, pause]() mutable {
                pause.reset();
                const std::size_t end = run->piece_end(first);
                const std::vector<VideoItem> piece(run->items->begin() + static_cast<std::ptrdiff_t>(first),
                                                   run->items->begin() + static_cast<std::ptrdiff_t>(end));
                try {
                    published = run->job(run->gid, run->account, piece) && published;
                } catch (...) {
                    run->link->report(run->tag, false, --*run->remaining == 0);
                    throw;
                }
                if (end < run->items->size() && follow_after_pace(run, end, published)) return;
                run->link->report(run->tag, published, --*run->remaining == 0);
            }};
}

bool PublishingService::follow_after_pace(const std::shared_ptr<const AccountRun>& run, std::size_t next,
                                          bool published) {
    const auto seconds = std::chrono::duration<double>(run->pace).count();
    std::shared_ptr<void> pause =
        core::RunningJob::pausing(core::JobKind::publish, run->name, QStringLiteral("等待发布间隔"), seconds);
    core::PoolJob job = piece_job(run, next, published, std::move(pause));
    job.not_before = std::chrono::steady_clock::now() + run->pace;
    return core::WorkerPool::follow_up(std::move(job));
}

}  // namespace platforms
