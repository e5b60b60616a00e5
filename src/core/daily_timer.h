#pragma once

#include <QDateTime>
#include <QObject>
#include <QTime>
#include <QTimer>
#include <functional>
#include <optional>

namespace core {

// Fires once a day at a set local time while the program runs. One single-shot timer waits for the next
// time; nothing polls. The clock can be replaced, so a test reaches the set time at once.
class DailyTimer : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<QDateTime()>;

    explicit DailyTimer(QObject* parent = nullptr);

    // Switches the timer on at this time of day, or off.
    void set_time(std::optional<QTime> time);
    std::optional<QTime> time() const { return time_; }
    // Test-only: where "now" comes from.
    void set_clock_for_tests(Clock clock);
    // The next moment the timer fires; null while it is off.
    QDateTime next_due() const { return due_; }

  signals:
    void fired();

  private:
    void schedule();
    void on_timeout();

    Clock clock_;
    QTimer timer_;
    std::optional<QTime> time_;
    QDateTime due_;
};

}  // namespace core
