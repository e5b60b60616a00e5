/*
 * Turns a publish or retry request into ledger records and worker-pool jobs, one chain of jobs per
 * account. publish() and retry() collect queue entries, and start_run() writes the ledger run
 * before the pool gets any work. When a pace is set, an account's items go out one at a time, each
 * piece queuing the next, and a shared pacer tells a piece when its account must wait. Each chain
 * reports its end once, which becomes a signal. The other methods pass reads and writes on to the
 * store.
 */
#include "publishing_service.h"

#include <any>

#include "account_pacer.h"
#include "core/console.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/publishing_settings.h"
#include "core/running_job.h"
#include "core/worker_pool.h"
#include "ledger_entry.h"
#include "platform_catalogue.h"
#include "store/db.h"
#include "store/ledger.h"

namespace platforms {

namespace {

// With a Grid the operator may run more platforms at once. A broken file is told here, once per run; the
// jobs' browsers then fall back to the defaults as well.
int publish_workers() {
    // Loaded anew for each run, so an edited file takes effect at the next start without a
    // restart.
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

namespace {

// What a piece reports when its account's share of the run has ended.
struct AccountEnded {
    // Emitted as the first argument of jobFinished, so listeners match it by platform tag.
    QString tag;
    bool published = false;
};

const QString kNotRunAtQuit = QStringLiteral("程序退出，未发布");

}  // namespace

// Holds copies of the job and the account, while platform points into the catalogue, whose rows do
// not move.
struct PublishingService::Queued {
    const PlatformInfo* platform;
    PublishJob job;
    AccountRecord account;
    std::vector<VideoItem> items;
    std::vector<qint64> sources{};  // a retry's records, one per item
};

namespace {

// The account's publish job, or nothing (with its console line) when its platform has none.
const PublishJob* job_for(const QString& tag) {
    // An unknown tag leaves the name empty in the console line. A known one without a publisher,
    // such as baidu, prints publish_baidu_video. Callers skip the account in both cases.
    const PlatformInfo* platform = find_platform(tag);
    const QString name = platform ? platform->publish_job_name() : QString();
    const PublishJob* job = platform ? find_publish_job(name) : nullptr;
    if (!job) print_console(QStringLiteral("没有%1方法").arg(name));
    return job;
}

// Only a notice: the account is still queued, since saved cookies may be enough to log in.
void tell_lost_password(const PlatformInfo& platform, const AccountRecord& account) {
    if (account.password_lost)
        print_console(QStringLiteral("%1账号%2保存的密码无法读取，请在\"账号管理\"中重新输入密码")
                          .arg(platform.display_name, account.username));
}

// The name is stored with the run in the ledger. A group that no longer exists gives an empty
// name.
QString group_name_of(qint64 gid) {
    for (const GroupRecord& group : store::account_group_select())
        if (group.id == gid) return group.name;
    return {};
}

}  // namespace

// One account's share of a run: its job, and its items in pieces of one when a pace parts them.
struct PublishingService::AccountRun {
    // Shared with the service and with every other run, so two runs using one account are held to
    // the same pacer.
    std::shared_ptr<AccountPacer> pacer;
    QString tag;
    QString name;
    PublishJob job;
    AccountRecord account;
    qint64 gid = 0;
    // Shared and constant, so the indices carried from piece to piece keep their meaning.
    std::shared_ptr<const std::vector<VideoItem>> items;
    std::chrono::milliseconds pace{};

    // With three items and no pace, piece_end(0) is 3 and everything runs in one job. With a pace
    // it gives 1, 2 and 3 for first = 0, 1 and 2.
    std::size_t piece_end(std::size_t first) const {
        return pace.count() > 0 ? std::min(first + 1, items->size()) : items->size();
    }
    // The items from `first` on never ran: the pool stopped before them.
    void record_not_run(std::size_t first) const {
        // Items before first have already run and keep the result their own piece recorded.
        for (std::size_t index = first; index < items->size(); ++index)
            LedgerEntry((*items)[index].ledger_record).fail(kNotRunAtQuit);
    }
};

PublishingService::PublishingService(core::WorkerPool& pool, QObject* parent)
    : QObject(parent), pool_(pool), pacer_(std::make_shared<AccountPacer>()) {}

PublishingService::~PublishingService() = default;

QString PublishingService::data_folder() const {
    return store::stored_data_folders().data;
}

std::vector<VideoItem> PublishingService::tasks() const {
    return store::video_list();
}

void PublishingService::add_task(const VideoItem& item) {
    store::video_insert(item);
}

void PublishingService::remove_task(qint64 id) {
    store::video_delete(id);
}

// Every account gets all the items. Accounts without a publish job are left out with a console
// line and do not stop the rest.
qint64 PublishingService::publish(qint64 gid, const AccountMap& accounts, const std::vector<VideoItem>& items,
                                  std::chrono::milliseconds pace) {
    std::vector<Queued> queued;
    for (const auto& [tag, account] : accounts) {
        const PublishJob* job = job_for(tag);
        if (!job) continue;
        tell_lost_password(*find_platform(tag), account);
        queued.push_back({find_platform(tag), *job, account, items});
    }
    return start_run(gid, group_name_of(gid), std::move(queued), pace);
}

// Works from the group's present accounts and the items the ledger offers for a retry. No pace is
// passed, so each account's items run as one piece.
qint64 PublishingService::retry(qint64 run, const std::vector<qint64>& unconfirmed) {
    const LedgerGroup group = store::ledger_run_group(run);
    const AccountMap accounts = store::setting_account_select(group.gid);
    std::vector<Queued> queued;
    for (LedgerTarget& target : store::ledger_retry_targets(run, unconfirmed)) {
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
        // The sources must stay parallel to the items, one old record for each, so both are moved
        // over together.
        queued.push_back(
            {platform, *job, account->second, std::move(target.items), std::move(target.sources)});
    }
    // Nothing could be queued, so no ledger run is created.
    if (queued.empty()) return 0;
    const qint64 started = start_run(group.gid, group.name, std::move(queued), {});
    if (started == 0) print_console(QStringLiteral("这些项目已经重发过，没有再次发布"));
    return started;
}

// Targets and queue entries share their index throughout. Returns 0, with nothing started, when
// the ledger creates no run.
qint64 PublishingService::start_run(qint64 gid, const QString& group_name, std::vector<Queued> queued,
                                    std::chrono::milliseconds pace) {
    std::vector<LedgerTarget> targets;
    for (const Queued& entry : queued)
        targets.push_back(
            {entry.platform->tag, entry.account.id, entry.account.username, entry.items, entry.sources});
    const qint64 run = store::ledger_run_create(gid, group_name, targets);
    if (run == 0) return 0;

    std::vector<core::PoolJob> jobs;
    for (std::size_t i = 0; i < queued.size(); ++i) {
        // A retry's items taken up by another run meanwhile are no longer among the ledger's items.
        if (!queued[i].sources.empty() && targets[i].items.empty()) continue;
        // The items as the ledger holds them: each carries its record for this account.
        auto items = std::make_shared<const std::vector<VideoItem>>(std::move(targets[i].items));
        Queued& entry = queued[i];
        auto account_run = std::make_shared<const AccountRun>(
            AccountRun{pacer_, entry.platform->tag, entry.platform->display_name, entry.job, entry.account,
                       gid, std::move(items), pace});
        // Starts at item 0 with published true, the neutral value for the results combined by &&
        // later, and with no pause to end.
        jobs.push_back(piece_job(std::move(account_run), 0, true, nullptr));
    }
    // Both are set before the pool starts, so a run that ends at once is already counted when its
    // end is reported.
    last_run_ = run;
    ++running_runs_;
    core::PoolReports reports{this,
                              [this](const std::any& value) {
                                  // The cast throws for any other type, so every report made in
                                  // piece_job has to be an AccountEnded.
                                  const auto& ended = std::any_cast<const AccountEnded&>(value);
                                  emit jobFinished(ended.tag, ended.published);
                              },
                              [this, run] {
                                  // Lowered before the signals, so a slot that asks whether runs
                                  // are still going sees this one as ended.
                                  --running_runs_;
                                  emit runFinished();
                                  emit runEnded(run);
                              }};
    pool_.start(std::move(jobs), publish_workers(), std::move(reports));
    print_console(QStringLiteral("开始发布任务。。。"));
    return run;
}

// Makes the job for the items from first on. The published flag carries the outcome of earlier
// pieces, and pause is the waiting notice that lasts until this piece starts.
core::PoolJob PublishingService::piece_job(std::shared_ptr<const AccountRun> run, std::size_t first,
                                           bool published, std::shared_ptr<void> pause) {
    const QString what = run->name + QStringLiteral("发布任务");
    core::PoolJob job{
        what, [run, first, published, pause]() mutable {
            // When the account may not be used yet, the same piece is queued again for the time
            // given and the worker is freed instead of sleeping. If queuing is refused, the
            // account ends here as not published.
            if (const auto later = run->pacer->try_take(run->account.id, run->pace)) {
                if (!queue_piece(run, first, published, *later))
                    core::WorkerPool::report(AccountEnded{run->tag, false});
                return;
            }
            pause.reset();
            const std::size_t end = run->piece_end(first);
            const std::vector<VideoItem> piece(run->items->begin() + static_cast<std::ptrdiff_t>(first),
                                               run->items->begin() + static_cast<std::ptrdiff_t>(end));
            try {
                // The job stands first on purpose: with the operands swapped, one failed piece
                // would make && skip the publishing of all later ones.
                published = run->job(run->gid, run->account, piece) && published;
            } catch (...) {
                // Without this release a thrown error would leave the account taken in the pacer.
                // The report goes out before the rethrow, so the account still gets its end
                // signal.
                run->pacer->release(run->account.id, run->pace);
                core::WorkerPool::report(AccountEnded{run->tag, false});
                throw;
            }
            run->pacer->release(run->account.id, run->pace);
            // The pace counts from the end of this piece, not from its start. A queued successor
            // takes over the duty to report, hence the return without one.
            if (end < run->items->size() &&
                queue_piece(run, end, published, std::chrono::steady_clock::now() + run->pace))
                return;
            // Reached after the last item or when the next piece was refused. With three items and
            // a refusal at end = 1, the comparison makes the result false even if the first item
            // went out.
            core::WorkerPool::report(AccountEnded{run->tag, published && end == run->items->size()});
        }};
    // If the pool drops a piece with first = 1 of three items, items 1 and 2 are recorded as not
    // published and item 0 is left alone.
    job.dropped = [run, first] { run->record_not_run(first); };
    return job;
}

// The notice travels inside the queued job, so it lasts as long as the wait. False means the pool
// did not take the piece, and the caller must then report the account's end.
bool PublishingService::queue_piece(const std::shared_ptr<const AccountRun>& run, std::size_t first,
                                    bool published, std::chrono::steady_clock::time_point not_before) {
    const auto seconds = std::chrono::duration<double>(not_before - std::chrono::steady_clock::now()).count();
    std::shared_ptr<void> pause =
        core::RunningJob::pausing(core::JobKind::publish, run->name, QStringLiteral("等待发布间隔"), seconds);
    core::PoolJob job = piece_job(run, first, published, std::move(pause));
    job.not_before = not_before;
    return core::WorkerPool::follow_up(std::move(job));
}

// Recovery runs before pruning, so interrupted records are dealt with before old ones are removed.
// The count returned by prune is logged only when it is not zero.
LedgerRecovery PublishingService::recover_interrupted(int keep_days) {
    const LedgerRecovery found = store::ledger_recover();
    if (const int removed = store::ledger_prune(keep_days))
        logger::info(
            QStringLiteral("removed %1 publish records older than %2 days").arg(removed).arg(keep_days));
    return found;
}

std::vector<qint64> PublishingService::record_ids(const LedgerFilter& filter) const {
    return store::ledger_find(filter);
}

std::vector<LedgerRow> PublishingService::records(const std::vector<qint64>& ids) const {
    return store::ledger_rows(ids);
}

std::vector<LedgerRow> PublishingService::run_records(qint64 run, LedgerState state) const {
    return store::ledger_run_rows(run, state);
}

std::vector<LedgerGroup> PublishingService::record_groups() const {
    return store::ledger_groups();
}

// Looks states up by item id alone, so the other fields of the items passed in play no part.
std::vector<LedgerItemState> PublishingService::item_states(const std::vector<VideoItem>& items) const {
    std::vector<qint64> ids;
    for (const VideoItem& item : items) ids.push_back(item.id);
    return store::ledger_item_states(ids);
}

}  // namespace platforms
