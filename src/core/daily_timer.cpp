#include "daily_timer.h"

#include <algorithm>

namespace core {

namespace {

// A timer may not wait longer than an int of milliseconds; a long wait is taken in steps.
constexpr qint64 kLongestWaitMs = 6 * 3600 * 1000;

}  // namespace

DailyTimer::DailyTimer(QObject* parent)
    : QObject(parent), clock_([] { return QDateTime::currentDateTime(); }) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &DailyTimer::on_timeout);
}

void DailyTimer::set_time(std::optional<QTime> time) {
    time_ = time;
    schedule();
}

void DailyTimer::set_clock_for_tests(Clock clock) {
    clock_ = std::move(clock);
    timer_.setTimerType(Qt::PreciseTimer);
    schedule();
}

void DailyTimer::schedule() {
    timer_.stop();
    due_ = QDateTime();
    if (!time_) return;
    const QDateTime now = clock_();
    QDateTime due(now.date(), *time_);
    if (due <= now) due = due.addDays(1);
    due_ = due;
    timer_.start(static_cast<int>(std::min(now.msecsTo(due), kLongestWaitMs)));
}

void DailyTimer::on_timeout() {
    // A machine that slept, or a long wait taken in steps, may wake the timer early: wait on.
    if (clock_() < due_) {
        timer_.start(static_cast<int>(std::min(clock_().msecsTo(due_), kLongestWaitMs)));
        return;
    }
    schedule();
    emit fired();
}

}  // namespace core
