/*
 * Shows the waiting scheduled runs in a table and turns the operator's clicks into calls on the
 * schedule service. The service owns the data: a click changes it there, and its runsChanged
 * signal brings the view back to reload, which copies the runs and rebuilds the rows. A one-second
 * timer rewrites only the countdown cells between reloads. Row numbers in the table and indexes in
 * runs_ must match, since the countdowns are looked up by row. Runs whose time was missed arrive
 * by a separate signal and are put to the operator one by one.
 */
#include "scheduled_runs_view.h"

#include <QHBoxLayout>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "factories.h"
#include "guarded_handler.h"
#include "platforms/platform_catalogue.h"
#include "platforms/schedule_service.h"
#include "schedule_time_dialog.h"

namespace widgets {

namespace {

// Must agree with the header order set in the constructor, where the countdown is the second
// column.
constexpr int kCountdownColumn = 1;

QString platform_names(const QStringList& tags) {
    QStringList names;
    for (const QString& tag : tags) {
        const platforms::PlatformInfo* platform = platforms::find_platform(tag);
        // A tag the catalogue does not know is shown as it stands, so a run never loses a platform
        // from its text.
        names << (platform ? platform->display_name : tag);
    }
    return names.join(QStringLiteral("、"));
}

QString due_text(const ScheduledRun& run) {
    return run.due.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

const QString kDamaged = QStringLiteral("已损坏");

}  // namespace

ScheduledRunsView::ScheduledRunsView(platforms::ScheduleService& service, QWidget* parent)
    : QWidget(parent), service_(service), table_(new QTableWidget(0, 5, this)) {
    table_->setObjectName(QStringLiteral("tableWidget_scheduled"));
    table_->setHorizontalHeaderLabels({QStringLiteral("发布时间"), QStringLiteral("倒计时"),
                                       QStringLiteral("视频"), QStringLiteral("平台"),
                                       QStringLiteral("操作")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setStyleSheet(QStringLiteral("background:#fafafa"));
    const int widths[] = {150, 120, 300, 330, 130};
    for (int column = 0; column < 5; ++column) table_->setColumnWidth(column, widths[column]);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    // What the service announces reaches the store too, under the same guard as a click.
    connect(&service_, &platforms::ScheduleService::runsChanged, this,
            guarded(this, QStringLiteral("刷新定时发布"), [this] { reload(); }));
    connect(&service_, &platforms::ScheduleService::missedRuns, this,
            [this](const std::vector<ScheduledRun>& missed) {
                run_handler(this, QStringLiteral("定时发布"), [this, &missed] { ask_about(missed); });
            });
    connect(&ticker_, &QTimer::timeout, this, &ScheduledRunsView::refresh_countdowns);
    ticker_.start(1000);
    // This first load emits countChanged before a caller can have connected to it, so an owner has
    // to fetch the starting count itself.
    reload();
}

// The hours are taken modulo 24 because whole days are shown apart. For 93784 seconds, 93784 /
// 3600 is 26 and leaves 2 hours, then 3 minutes and 4 seconds, with 93784 / 86400 = 1 day in
// front: "1天 02:03:04". Below 86400 the day part is dropped, so 86399 gives "23:59:59". Zero and
// negative values both mean the time has come.
QString ScheduledRunsView::countdown(qint64 seconds) {
    if (seconds <= 0) return QStringLiteral("已到时间");
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(seconds / 3600 % 24, 2, 10, QLatin1Char('0'))
                              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return seconds >= 86400 ? QStringLiteral("%1天 %2").arg(seconds / 86400).arg(clock) : clock;
}

// The copy in runs_ and the row count change together, before the countdowns are refreshed. The
// countdown column gets an empty item here because refresh_countdowns writes into existing items
// without checking for null.
void ScheduledRunsView::reload() {
    runs_ = service_.runs();
    table_->setRowCount(static_cast<int>(runs_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const ScheduledRun& run = runs_[row];
        // A damaged run may still have a readable due time, which is then shown; only an invalid
        // one is replaced by the damaged text.
        const QString cells[] = {
            run.damaged && !run.due.isValid() ? kDamaged : due_text(run), QString(),
            run.damaged ? QStringLiteral("已损坏，无法读取") : QStringLiteral("%1条").arg(run.items.size()),
            platform_names(run.platforms)};
        for (int column = 0; column < 4; ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
        table_->setCellWidget(row, 4, operations_cell(run));
    }
    refresh_countdowns();
    emit countChanged(table_->rowCount());
}

// All rows are measured against one reading of the service's clock, so they tick together. A due
// time already past gives a negative distance, which countdown handles.
void ScheduledRunsView::refresh_countdowns() {
    const QDateTime now = service_.now();
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->item(row, kCountdownColumn)
            ->setText(runs_[row].damaged ? kDamaged : countdown(now.secsTo(runs_[row].due)));
}

// Each action captures its own copy of the run, so a button does not depend on runs_, which reload
// replaces. The cell is made without a parent because setCellWidget hands it to the table.
QWidget* ScheduledRunsView::operations_cell(const ScheduledRun& run) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<std::pair<QString, std::function<void()>>> actions = {
        {QStringLiteral("改时间"), [this, run] { move_run(run); }},
        {QStringLiteral("取消"), [this, run] { cancel_run(run); }},
    };
    // A run that cannot be read back can never start: it can only go.
    if (run.damaged) actions = {{QStringLiteral("删除"), [this, run] { delete_damaged(run); }}};
    for (const auto& [text, work] : actions) {
        QPushButton* button = push_button(text, 0, 0, QStringLiteral("link"));
        connect(button, &QPushButton::clicked, this, guarded(this, text + QStringLiteral("定时发布"), work));
        layout->addWidget(button);
    }
    return cell;
}

void ScheduledRunsView::move_run(const ScheduledRun& run) {
    // The dialog opens on the run's present time and checks against the service's clock, the same
    // one the countdowns use. A cancel leaves the run as it was.
    const std::optional<QDateTime> due = ScheduleTimeDialog::ask(this, run.due, service_.now());
    if (due) service_.move(run.id, *due);
}

void ScheduledRunsView::cancel_run(const ScheduledRun& run) {
    if (!msg_confirm_delete(this, QStringLiteral("确定要取消%1的定时发布吗？").arg(due_text(run)),
                            QMessageBox::No))
        return;
    service_.cancel(run.id);
}

void ScheduledRunsView::delete_damaged(const ScheduledRun& run) {
    if (!msg_confirm_delete(this, QStringLiteral("该定时发布任务已损坏，无法发布。确定要删除吗？"),
                            QMessageBox::No))
        return;
    // Deleting a damaged run takes the same service call as cancelling a good one; only the
    // question differs.
    service_.cancel(run.id);
}

void ScheduledRunsView::ask_about(const std::vector<ScheduledRun>& missed) {
    for (const ScheduledRun& run : missed) {
        const QString text = QStringLiteral("定时发布任务（%1，%2条视频，%3）已错过预定时间，是否现在发布？")
                                 .arg(due_text(run))
                                 .arg(run.items.size())
                                 .arg(platform_names(run.platforms));
        const QMessageBox::StandardButton answer = msg_choice(
            this, QStringLiteral("定时发布"), text, QStringLiteral("现在发布"), QStringLiteral("放弃"));
        // Only these two answers act on the run. Whatever else the question returned would leave
        // it waiting, and the loop would go on to the next one.
        if (answer == QMessageBox::Yes) service_.start_now(run.id);
        if (answer == QMessageBox::No) service_.cancel(run.id);
    }
}

}  // namespace widgets
