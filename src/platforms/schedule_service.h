#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <set>
#include <vector>

#include "store/records.h"

namespace platforms {

class PublishingService;

// Publish runs kept in the store for a later local time. Whether a run is due is the wall clock against its
// stored time, looked at on a coarse tick, so a changed clock or a machine that slept is judged by what the
// clock says then. A due run starts through the publishing service like a run started by hand.
class ScheduleService : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds kTick{15000};
    // A run found this much late (the machine slept) is asked about instead of started.
    static constexpr qint64 kLateLimitSeconds = 3600;
    // How long before its time dueSoon tells of a run.
    static constexpr qint64 kSoonSeconds = 3600;

    explicit ScheduleService(
        PublishingService& publishing, Clock clock = [] { return QDateTime::currentDateTime(); },
        std::chrono::milliseconds tick = kTick, QObject* parent = nullptr);

    // Starts looking; the first look, with the question about runs missed while the program was closed,
    // comes once the event loop runs.
    void begin();
    QDateTime now() const;

    // Waiting runs, earliest first.
    std::vector<ScheduledRun> runs() const;
    qint64 schedule(const ScheduledRun& run);
    void cancel(qint64 id);
    void move(qint64 id, const QDateTime& due);
    // The operator's yes to a missed run; one that cannot be started now is tried at each look until it is.
    void start_now(qint64 id);

  signals:
    void runsChanged();
    void runStarted(const ScheduledRun& run);
    // Runs whose time passed while the program was closed, or more than an hour before the machine woke:
    // they start only on start_now, and are not offered again while the program runs unless moved.
    void missedRuns(const std::vector<ScheduledRun>& runs);
    // A run due within the hour, told once per run and time, so its accounts can be checked in time.
    void dueSoon(const ScheduledRun& run);

  private:
    void look();
    void look_once();
    void start(const ScheduledRun& run);
    // Claims the run and queues it; throws, with the claim given back, when it cannot be queued.
    bool launch(const ScheduledRun& run);

    PublishingService& publishing_;
    Clock clock_;
    QTimer tick_;
    bool first_look_ = true;
    std::set<qint64> asked_;
    std::set<qint64> told_soon_;
    // Runs to start at the next look: their start failed (the store was busy, say), and that was told.
    std::set<qint64> retry_;
};

}  // namespace platforms
