#include "publishing_service.h"

#include <atomic>
#include <mutex>

#include "core/console.h"
#include "core/db.h"
#include "core/ledger.h"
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
    void report(qint64 run, const QString& tag, bool published, bool last) {
        std::lock_guard guard(lock);
        if (!service) return;
        QMetaObject::invokeMethod(
            service,
            [target = service, run, tag, published, last] {
                emit target->jobFinished(tag, published);
                if (!last) return;
                --target->running_runs_;
                emit target->runFinished();
                emit target->runEnded(run);
            },
            Qt::QueuedConnection);
    }
};

struct PublishingService::Queued {
    const PlatformInfo* platform;
    PublishJob job;
    AccountRecord account;
    std::vector<VideoItem> items;
};

namespace {

// The account's publish job, or nothing (with its console line) when its platform has none.
const PublishJob* job_for(const QString& tag) {
    const PlatformInfo* platform = find_platform(tag);
    const QString name = platform ? platform->publish_job_name() : QString();
    const PublishJob* job = platform ? find_publish_job(name) : nullptr;
    if (!job) print_console(QStringLiteral("没有%1方法").arg(name));
    return job;
}

void tell_lost_password(const PlatformInfo& platform, const AccountRecord& account) {
    if (account.password_lost)
        print_console(QStringLiteral("%1账号%2保存的密码无法读取，请在\"账号管理\"中重新输入密码")
                          .arg(platform.display_name, account.username));
}

QString group_name_of(qint64 gid) {
    for (const GroupRecord& group : db::account_group_select())
        if (group.id == gid) return group.name;
    return {};
}

}  // namespace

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

qint64 PublishingService::publish(qint64 gid, const AccountMap& accounts,
                                  const std::vector<VideoItem>& items) {
    std::vector<Queued> queued;
    for (const auto& [tag, account] : accounts) {
        const PublishJob* job = job_for(tag);
        if (!job) continue;
        tell_lost_password(*find_platform(tag), account);
        queued.push_back({find_platform(tag), *job, account, items});
    }
    return start_run(gid, group_name_of(gid), std::move(queued));
}

qint64 PublishingService::retry(qint64 run, const std::vector<qint64>& unconfirmed) {
    const LedgerGroup group = db::ledger_run_group(run);
    const AccountMap accounts = db::setting_account_select(group.gid);
    std::vector<Queued> queued;
    for (LedgerTarget& target : db::ledger_retry_targets(run, unconfirmed)) {
        const auto account = accounts.find(target.platform_tag);
        const PlatformInfo* platform = find_platform(target.platform_tag);
        // The same account only: one removed or replaced since is not published to in its place.
        if (!platform || account == accounts.end() || account->second.id != target.account_id) {
            print_console(
                QStringLiteral("%1账号%2已不在分组中，未重发")
                    .arg(platform ? platform->display_name : target.platform_tag, target.account_name));
            continue;
        }
        const PublishJob* job = job_for(target.platform_tag);
        if (!job) continue;
        tell_lost_password(*platform, account->second);
        queued.push_back({platform, *job, account->second, std::move(target.items)});
    }
    if (queued.empty()) return 0;
    return start_run(group.gid, group.name, std::move(queued));
}

qint64 PublishingService::start_run(qint64 gid, const QString& group_name, std::vector<Queued> queued) {
    std::vector<LedgerTarget> targets;
    for (const Queued& entry : queued)
        targets.push_back({entry.platform->tag, entry.account.id, entry.account.username, entry.items});
    const qint64 run = db::ledger_run_create(gid, group_name, targets);
    for (std::size_t i = 0; i < queued.size(); ++i) queued[i].items = std::move(targets[i].items);

    auto remaining = std::make_shared<std::atomic<int>>(static_cast<int>(queued.size()));
    std::vector<core::PoolJob> jobs;
    for (Queued& entry : queued) {
        const QString what = entry.platform->display_name + QStringLiteral("发布任务");
        jobs.push_back({what, [link = link_, remaining, run, gid, entry = std::move(entry)] {
                            bool published = false;
                            try {
                                published = entry.job(gid, entry.account, entry.items);
                            } catch (...) {
                                link->report(run, entry.platform->tag, false, --*remaining == 0);
                                throw;
                            }
                            link->report(run, entry.platform->tag, published, --*remaining == 0);
                        }});
    }
    last_run_ = run;
    if (!jobs.empty()) ++running_runs_;
    pool_.start(std::move(jobs), publish_workers());
    print_console(QStringLiteral("开始发布任务。。。"));
    return run;
}

LedgerRecovery PublishingService::recover_interrupted(int keep_days) {
    const LedgerRecovery found = db::ledger_recover();
    if (const int removed = db::ledger_prune(keep_days))
        logger::info(
            QStringLiteral("removed %1 publish records older than %2 days").arg(removed).arg(keep_days));
    return found;
}

std::vector<qint64> PublishingService::record_ids(const LedgerFilter& filter) const {
    return db::ledger_find(filter);
}

std::vector<LedgerRow> PublishingService::records(const std::vector<qint64>& ids) const {
    return db::ledger_rows(ids);
}

std::vector<LedgerRow> PublishingService::run_records(qint64 run, LedgerState state) const {
    return db::ledger_run_rows(run, state);
}

std::vector<LedgerGroup> PublishingService::record_groups() const {
    return db::ledger_groups();
}

std::vector<LedgerItemState> PublishingService::item_states(const std::vector<VideoItem>& items) const {
    std::vector<qint64> ids;
    for (const VideoItem& item : items) ids.push_back(item.id);
    return db::ledger_item_states(ids);
}

}  // namespace platforms
