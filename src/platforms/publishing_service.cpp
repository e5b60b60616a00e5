#include "publishing_service.h"

#include <atomic>
#include <mutex>

#include "core/console.h"
#include "core/db.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/publishing_settings.h"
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

void PublishingService::publish(qint64 gid, const AccountMap& accounts, const std::vector<VideoItem>& items) {
    struct Queued {
        QString tag;
        PublishJob job;
        AccountRecord account;
    };
    std::vector<Queued> queued;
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
        queued.push_back({tag, *job, account});
    }
    auto shared_items = std::make_shared<const std::vector<VideoItem>>(items);
    auto remaining = std::make_shared<std::atomic<int>>(static_cast<int>(queued.size()));
    std::vector<core::PoolJob> jobs;
    for (Queued& entry : queued) {
        const QString what = find_platform(entry.tag)->display_name + QStringLiteral("发布任务");
        jobs.push_back({what, [link = link_, remaining, shared_items, gid, entry = std::move(entry)] {
                            bool published = false;
                            try {
                                published = entry.job(gid, entry.account, *shared_items);
                            } catch (...) {
                                link->report(entry.tag, false, --*remaining == 0);
                                throw;
                            }
                            link->report(entry.tag, published, --*remaining == 0);
                        }});
    }
    pool_.start(std::move(jobs), publish_workers());
    print_console(QStringLiteral("开始发布任务。。。"));
}

}  // namespace platforms
