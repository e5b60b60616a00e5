#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

#include "store/records.h"

class QTableWidget;

namespace platforms {
class ScheduleService;
}

namespace widgets {

// The waiting scheduled runs with their countdowns, each to be moved or cancelled (a damaged one only
// deleted); and the question about a run whose time passed while the program was closed or the machine slept.
class ScheduledRunsView : public QWidget {
    Q_OBJECT
  public:
    explicit ScheduledRunsView(platforms::ScheduleService& service, QWidget* parent = nullptr);

    // "1天 02:03:04" until the time, "已到时间" after it.
    static QString countdown(qint64 seconds);

  signals:
    void countChanged(int runs);

  private:
    void reload();
    void refresh_countdowns();
    void move_run(const ScheduledRun& run);
    void cancel_run(const ScheduledRun& run);
    void delete_damaged(const ScheduledRun& run);
    void ask_about(const std::vector<ScheduledRun>& missed);
    QWidget* operations_cell(const ScheduledRun& run);

    platforms::ScheduleService& service_;
    QTableWidget* table_;
    QTimer ticker_;
    std::vector<ScheduledRun> runs_;
};

}  // namespace widgets
