#pragma once

#include <QDateTime>
#include <QDialog>
#include <optional>

class QDateTimeEdit;

namespace widgets {

// The local date and time a publish run is kept for; only a time still to come is taken.
class ScheduleTimeDialog : public QDialog {
    Q_OBJECT
  public:
    ScheduleTimeDialog(const QDateTime& initial, QDateTime now, QWidget* parent = nullptr);

    // The time chosen, or nothing when the operator cancelled.
    static std::optional<QDateTime> ask(QWidget* parent, const QDateTime& initial, const QDateTime& now);
    QDateTime chosen() const;

  private:
    void confirm();

    QDateTimeEdit* edit_;
    QDateTime now_;
};

}  // namespace widgets
