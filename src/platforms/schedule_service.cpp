#include "schedule_service.h"

#include "core/console.h"
#include "core/db.h"
#include "publishing_service.h"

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
    return db::scheduled_run_waiting();
}

qint64 ScheduleService::schedule(const ScheduledRun& run) {
    const qint64 id = db::scheduled_run_insert(run);
    print_console(
        QStringLiteral("已添加定时发布任务：%1，%2条视频").arg(run_time(run)).arg(run.items.size()));
    emit runsChanged();
    return id;
}

void ScheduleService::cancel(qint64 id) {
    db::scheduled_run_delete(id);
    asked_.erase(id);
    emit runsChanged();
}

void ScheduleService::move(qint64 id, const QDateTime& due) {
    db::scheduled_run_move(id, due);
    asked_.erase(id);
    told_soon_.erase(id);
    emit runsChanged();
}

void ScheduleService::start_now(qint64 id) {
    for (const ScheduledRun& run : db::scheduled_run_waiting())
        if (run.id == id) start(run);
}

void ScheduleService::look() {
    const QDateTime now = clock_();
    std::vector<ScheduledRun> due;
    std::vector<ScheduledRun> soon;
    std::vector<ScheduledRun> missed;
    for (ScheduledRun& run : db::scheduled_run_waiting()) {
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
    // Written before the run starts, so neither a second look nor a crash starts it twice.
    if (!db::scheduled_run_claim(run.id)) return;
    asked_.erase(run.id);
    emit runsChanged();
    AccountMap chosen;
    for (const auto& [tag, account] : db::setting_account_select(run.gid, 1))
        if (run.platforms.contains(tag)) chosen.emplace(tag, account);
    if (chosen.empty()) {
        print_console(QStringLiteral("定时发布任务（%1）所选平台在该分组中已没有开启的账号，未发布")
                          .arg(run_time(run)));
        return;
    }
    print_console(QStringLiteral("定时发布任务（%1）开始").arg(run_time(run)));
    publishing_.publish(run.gid, chosen, run.items, std::chrono::seconds(run.pace_seconds));
    emit runStarted(run);
}

}  // namespace platforms
