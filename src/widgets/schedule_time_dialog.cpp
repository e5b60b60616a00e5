/*
 * Asks for a date and time and hands it back only when it lies in the future. The static ask runs
 * the dialog modally and returns the choice, or nothing after a cancel. The OK button goes through
 * confirm, which keeps the dialog open with a warning until chosen passes the check.
 */
#include "schedule_time_dialog.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "factories.h"

namespace widgets {

ScheduleTimeDialog::ScheduleTimeDialog(const QDateTime& initial, QDateTime now, QWidget* parent)
    : QDialog(parent), edit_(new QDateTimeEdit(initial, this)), now_(std::move(now)) {
    setWindowTitle(QStringLiteral("定时发布"));
    edit_->setObjectName(QStringLiteral("dateTimeEdit_due"));
    edit_->setCalendarPopup(true);
    edit_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("发布时间"), this));
    row->addWidget(edit_);
    QPushButton* ok = push_button(QStringLiteral("确定"), 75, 0, QStringLiteral("primary"));
    ok->setObjectName(QStringLiteral("button_ok"));
    QPushButton* cancel = push_button(QStringLiteral("取消"), 75);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(24);
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &ScheduleTimeDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QDateTime> ScheduleTimeDialog::ask(QWidget* parent, const QDateTime& initial,
                                                 const QDateTime& now) {
    ScheduleTimeDialog dialog(initial, now, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

// The edit box shows no seconds but may still hold those of the initial value, so they are cut
// off: 14:30:42 becomes 14:30:00.
QDateTime ScheduleTimeDialog::chosen() const {
    QDateTime due = edit_->dateTime();
    due.setTime(QTime(due.time().hour(), due.time().minute()));
    return due;
}

void ScheduleTimeDialog::confirm() {
    // An equal time is refused too. With now_ at 14:30:10, a choice of 14:30 counts as 14:30:00
    // and is turned down, while 14:31 is accepted.
    if (chosen() <= now_) {
        msg_warning(this, QStringLiteral("请选择一个将来的时间"));
        return;
    }
    accept();
}

}  // namespace widgets
