#include "schedule_service.h"

#include "core/background_job.h"
#include "core/console.h"
#include "core/log.h"
#include "publishing_service.h"
#include "store/db.h"
#include "store/store_busy.h"

namespace platforms {

namespace {

QString run_time(const ScheduledRun& run) {
    return run.due.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

ScheduleService::ScheduleService(PublishingService& publishing, Clock clock, std::chrono::milliseconds tick,
                                 QObject* parent)
    : QObject(parent), publishing_(publishing), clock_(std::move(clock)) {
    tick_.setInterval(tick);
    connect(&tick_, &QTimer::timeout, this, &ScheduleService::look);
}

void ScheduleService::begin() {
    tick_.start();
    QMetaObject::invokeMethod(this, &ScheduleService::look, Qt::QueuedConnection);
}

QDateTime ScheduleService::now() const {
    return clock_();
}

std::vector<ScheduledRun> ScheduleService::runs() const {
    return store::scheduled_run_waiting();
}

qint64 ScheduleService::schedule(const ScheduledRun& run) {
    const qint64 id = store::scheduled_run_insert(run);
    print_console(
        QStringLiteral("已添加定时发布任务：%1，%2条视频").arg(run_time(run)).arg(run.items.size()));
    emit runsChanged();
    return id;
}

void ScheduleService::cancel(qint64 id) {
    store::scheduled_run_delete(id);
    asked_.erase(id);
    retry_.erase(id);
    emit runsChanged();
}

void ScheduleService::move(qint64 id, const QDateTime& due) {
    store::scheduled_run_move(id, due);
    asked_.erase(id);
    retry_.erase(id);
    told_soon_.erase(id);
    emit runsChanged();
}

void ScheduleService::start_now(qint64 id) {
    for (const ScheduledRun& run : store::scheduled_run_waiting())
        if (run.id == id) start(run);
}

void ScheduleService::look() {
    // A timer's slot: nothing may escape into the event loop, and the next look tries again.
    core::run_guarded(QStringLiteral("定时发布检查"), [this] { look_once(); });
}

void ScheduleService::look_once() {
    const QDateTime now = clock_();
    std::vector<ScheduledRun> due;
    std::vector<ScheduledRun> soon;
    std::vector<ScheduledRun> missed;
    for (ScheduledRun& run : store::scheduled_run_waiting()) {
        // A run whose time or items cannot be read is only ever deleted.
        if (run.damaged) continue;
        if (retry_.count(run.id)) {
            due.push_back(std::move(run));
            continue;
        }
        if (asked_.count(run.id)) continue;
        if (run.due <= now) {
            const bool ask = first_look_ || run.due.secsTo(now) > kLateLimitSeconds;
            if (ask) asked_.insert(run.id);
            (ask ? missed : due).push_back(std::move(run));
        } else if (now.secsTo(run.due) <= kSoonSeconds && told_soon_.insert(run.id).second) {
            soon.push_back(std::move(run));
        }
    }
    first_look_ = false;
    // Runs are started before anything is told: a question's own event loop may look again meanwhile.
    for (const ScheduledRun& run : due) start(run);
    for (const ScheduledRun& run : soon) emit dueSoon(run);
    if (!missed.empty()) emit missedRuns(missed);
}

void ScheduleService::start(const ScheduledRun& run) {
    if (run.damaged) return;
    try {
        launch(run);
        retry_.erase(run.id);
    } catch (const std::exception& failure) {
        logger::warning_exception(failure, QStringLiteral("scheduled run %1").arg(run.id));
        asked_.erase(run.id);
        // Told once; the run is tried again at every look until it starts.
        if (!retry_.insert(run.id).second) return;
        const QString reason = dynamic_cast<const store::StoreBusy*>(&failure)
                                   ? QStringLiteral("数据库正被其他程序占用")
                                   : QString::fromUtf8(failure.what()).section(QLatin1Char('\n'), 0, 0);
        print_console(
            QStringLiteral("定时发布任务（%1）暂时无法开始：%2，稍后自动重试").arg(run_time(run), reason));
    }
}

bool ScheduleService::launch(const ScheduledRun& run) {
    // Written before the run starts, so neither a second look nor a crash starts it twice.
    if (!store::scheduled_run_claim(run.id)) return false;
    asked_.erase(run.id);
    bool queued = false;
    try {
        AccountMap chosen;
        for (const auto& [tag, account] : store::setting_account_select(run.gid, 1))
            if (run.platforms.contains(tag)) chosen.emplace(tag, account);
        if (chosen.empty()) {
            print_console(QStringLiteral("定时发布任务（%1）所选平台在该分组中已没有开启的账号，未发布")
                              .arg(run_time(run)));
        } else {
            print_console(QStringLiteral("定时发布任务（%1）开始").arg(run_time(run)));
            publishing_.publish(run.gid, chosen, run.items, std::chrono::seconds(run.pace_seconds));
            queued = true;
        }
    } catch (...) {
        // Claimed but not queued: given back, so a later look starts it instead of losing it.
        try {
            store::scheduled_run_release(run.id);
        } catch (const std::exception& lost) {
            logger::warning_exception(lost, QStringLiteral("giving back scheduled run %1").arg(run.id));
        }
        throw;
    }
    emit runsChanged();
    if (queued) emit runStarted(run);
    return queued;
}

}  // namespace platforms
