/*
 * Builds up a list of videos to publish and sends it out at once or at a later time. The service
 * holds the list; tasklist_ is a copy whose order matches the table rows, so it is reloaded after
 * each add or remove. Publishing and scheduling share one path: ready_accounts checks that a start
 * is possible, choose_platforms lets the operator pick accounts, and a callback does the final
 * step. While a run goes on, a timer redraws the state column and stops itself once the service is
 * idle. A run that leaves failed or unconfirmed records is remembered in retry_run_, which enables
 * the retry button.
 */
#include "video_publish_widget.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QScrollBar>
#include <QTableWidgetItem>
#include <chrono>

#include "character_limit.h"
#include "cookie_auth_manage.h"
#include "factories.h"
#include "guarded_handler.h"
#include "platforms/account_service.h"
#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"
#include "platforms/schedule_service.h"
#include "publish_dialog.h"
#include "read_qss.h"
#include "retry_failed_dialog.h"
#include "schedule_time_dialog.h"
#include "scheduled_runs_view.h"
#include "ui_VideoPublishWidget.h"

namespace widgets {

namespace {

constexpr int kStateRefreshMs = 2000;
// The last of the six columns. It is filled by show_publish_states alone, while
// refresh_tasklist_table fills the other five.
constexpr int kStateColumn = 5;

}  // namespace

VideoPublishWidget::VideoPublishWidget(platforms::PublishingService& service,
                                       platforms::AccountService& accounts,
                                       platforms::ScheduleService& schedule, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui_VideoPublishWidget>()),
      service_(service),
      accounts_(accounts),
      schedule_(schedule) {
    ui_->setupUi(this);
    CharacterLimit::apply_to(this);
    setWindowTitle(QStringLiteral("视频发布"));
    data_dir_ = service_.data_folder();
    connect(ui_->pushButton_choose_videopath, &QPushButton::clicked, this,
            &VideoPublishWidget::choose_videopath);
    connect(ui_->pushButton_choose_imagepath, &QPushButton::clicked, this,
            &VideoPublishWidget::choose_imagepath);
    connect(ui_->pushButton_insert, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("添加任务"), [this] { insert_tasklist(); }));
    connect(ui_->pushButton_publish_task, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("开始发布任务"), [this] { publish_tasklist(); }));
    connect(ui_->pushButton_schedule_task, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("定时发布"), [this] { schedule_tasklist(); }));
    auto* runs = new ScheduledRunsView(schedule_, ui_->tab_scheduled);
    ui_->tab_scheduled->layout()->addWidget(runs);
    // The tab widget's pointer is captured by value, since the signal can fire long after this
    // constructor has returned.
    const auto name_tab = [tabs = ui_->tabWidget_tasks](int count) {
        tabs->setTabText(1, count ? QStringLiteral("定时发布（%1）").arg(count) : QStringLiteral("定时发布"));
    };
    connect(runs, &ScheduledRunsView::countChanged, this, name_tab);
    // The view emitted its first count while it was being built, before the connection above
    // existed, so the tab is named once by hand.
    name_tab(static_cast<int>(schedule_.runs().size()));
    connect(ui_->comboBox_groups, &QComboBox::currentTextChanged, ui_->comboBox_groups, &QWidget::setToolTip);
    connect(ui_->pushButton_retry_failed, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("重发失败项"), [this] { retry_failed(); }));
    connect(&service_, &platforms::PublishingService::runEnded, this, [this](qint64 run) {
        run_handler(this, QStringLiteral("刷新发布状态"), [this, run] { run_ended(run); });
    });
    // The timer is only set up here. It starts when a publish or a retry begins.
    state_refresh_.setInterval(kStateRefreshMs);
    connect(&state_refresh_, &QTimer::timeout, this,
            [this] { run_handler(this, QStringLiteral("刷新发布状态"), [this] { show_publish_states(); }); });
}

VideoPublishWidget::~VideoPublishWidget() = default;

void VideoPublishWidget::onShow() {
    reload_tasklist();
    reload_groups();
}

// Returns true when no account stands in the way and false at the first expired login. Only
// platforms marked in the catalogue for this check are looked at; tags the catalogue does not know
// are passed over. An empty map gives true, so the caller has to test for that case itself.
bool VideoPublishWidget::check_cookie_expired(const AccountMap& accounts) {
    for (const auto& [tag, account] : accounts) {
        const platforms::PlatformInfo* platform = platforms::find_platform(tag);
        if (platform && platform->expiry_checked_before_publishing &&
            platforms::AccountService::saved_login_expired(account))
            return false;
    }
    return true;
}

void VideoPublishWidget::choose_videopath() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("请选择视频文件"), data_dir_,
                                                      QStringLiteral("Video Files (*.mp4)"));
    ui_->lineEdit_videofilepath->setText(path);
    // The dialog returns paths with forward slashes, so the last section is the file name, and
    // chop(4) removes ".mp4": "D:/clips/cat.mp4" gives "cat".
    QString name = path.section(QLatin1Char('/'), -1);
    name.chop(4);
    // The title box keeps its first 30 characters by itself.
    if (ui_->lineEdit_video_title->text().trimmed().isEmpty()) ui_->lineEdit_video_title->setText(name);
    if (ui_->textEdit_video_desc->toPlainText().trimmed().isEmpty())
        ui_->textEdit_video_desc->setPlainText(name);
}

void VideoPublishWidget::choose_imagepath() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("请选择图片文件"), data_dir_,
                                                      QStringLiteral("图片文件 (*.jpg;*.jpeg;*.png;)"));
    ui_->lineEdit_video_imagepath->setText(path);
}

void VideoPublishWidget::insert_tasklist() {
    VideoItem item;
    item.video_path = ui_->lineEdit_videofilepath->text().trimmed();
    item.image_path = ui_->lineEdit_video_imagepath->text().trimmed();
    item.video_title = ui_->lineEdit_video_title->text().trimmed();
    item.video_desc = ui_->textEdit_video_desc->toPlainText().trimmed();
    item.keys = {ui_->lineEdit_key1->text().trimmed(), ui_->lineEdit_key2->text().trimmed(),
                 ui_->lineEdit_key3->text().trimmed()};
    // Stored as the check state, where checked is 2; the table compares with that number.
    item.original = ui_->checkBoxOriginal->checkState();

    // The order of the entries is the order of the warnings. Only the first failed check is
    // reported, and the form keeps its content so that the operator can go on from there. The
    // keyword check fails as soon as one of the three boxes is blank.
    const std::pair<bool, QString> checks[] = {
        {item.video_path.isEmpty(), QStringLiteral("请选择视频文件")},
        {item.image_path.isEmpty(), QStringLiteral("请选择视频主图")},
        {item.video_title.isEmpty(), QStringLiteral("请输入视频标题")},
        {item.video_desc.isEmpty(), QStringLiteral("请输入视频简述")},
        {item.keys.contains(QString()), QStringLiteral("请输入视频关键词")},
    };
    for (const auto& [failed, warning] : checks) {
        if (!failed) continue;
        msg_warning(this, warning);
        return;
    }
    // The form is cleared only after the service has taken the task, so an exception from it
    // leaves the input in place. The reload then brings the task back with the id that removing it
    // and showing its state depend on.
    service_.add_task(item);
    clear_form();
    reload_tasklist();
}

void VideoPublishWidget::clear_form() {
    ui_->lineEdit_videofilepath->clear();
    ui_->lineEdit_video_imagepath->clear();
    ui_->lineEdit_video_title->clear();
    ui_->textEdit_video_desc->clear();
    ui_->lineEdit_key1->clear();
    ui_->lineEdit_key2->clear();
    ui_->lineEdit_key3->clear();
    ui_->checkBoxOriginal->setChecked(false);
}

void VideoPublishWidget::reload_tasklist() {
    tasklist_ = service_.tasks();
    refresh_tasklist_table();
}

// Rebuilds all rows, because each remove button holds the row number it was made with. After a
// removal the later rows move up, and buttons left from before would point at the wrong task.
void VideoPublishWidget::refresh_tasklist_table() {
    QTableWidget* table = ui_->tableWidget_task;
    table->setStyleSheet(QStringLiteral("background:#fafafa"));
    table->setRowCount(static_cast<int>(tasklist_.size()));
    const int widths[] = {300, 300, 100, 100, 100, 140};
    for (int column = 0; column < 6; ++column) table->setColumnWidth(column, widths[column]);
    for (int row = 0; row < table->rowCount(); ++row) {
        const VideoItem& item = tasklist_[row];
        const QString cells[] = {item.video_title, item.video_path, item.keys.join(QStringLiteral("、")),
                                 item.original == 2 ? QStringLiteral("原创") : QStringLiteral("转载")};
        for (int column = 0; column < 4; ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
        table->setCellWidget(row, 4,
                             link_button_cell(this, QStringLiteral("移除"), QStringLiteral("移除任务"),
                                              [this, row] { task_delete(row); }));
    }
    // The loop above does not touch the state column, so it is filled here for the new rows.
    show_publish_states();
}

void VideoPublishWidget::show_publish_states() {
    // One video has a state per platform, so the lines are gathered by video id first and the rows
    // are filled afterwards. For two platforms the cell shows both lines side by side, and the
    // tooltip puts them under each other with the reasons added.
    std::map<qint64, std::pair<QStringList, QStringList>> shown;  // item id -> (states, with reasons)
    for (const LedgerItemState& state : service_.item_states(tasklist_)) {
        const platforms::PlatformInfo* platform = platforms::find_platform(state.platform_tag);
        const QString line = (platform ? platform->display_name : state.platform_tag) + QLatin1Char(' ') +
                             ledger_state_name(state.state);
        shown[state.video_id].first << line;
        shown[state.video_id].second << (state.reason.isEmpty() ? line
                                                                : line + QStringLiteral("：") + state.reason);
    }
    QTableWidget* table = ui_->tableWidget_task;
    for (int row = 0; row < table->rowCount(); ++row) {
        const auto found = shown.find(tasklist_[row].id);
        // A fresh item is set even when there is nothing to show, which clears a state from an
        // earlier pass. The table deletes the item it replaces.
        auto* cell = new QTableWidgetItem;
        if (found != shown.end()) {
            cell->setText(found->second.first.join(QStringLiteral("  ")));
            cell->setToolTip(found->second.second.join(QLatin1Char('\n')));
        }
        table->setItem(row, kStateColumn, cell);
    }
    // Comes after the drawing, so the final states of a run are shown before the timer stops.
    if (!service_.publishing()) state_refresh_.stop();
}

void VideoPublishWidget::run_ended(qint64 run) {
    show_publish_states();
    // Unconfirmed records count as well, since the retry dialog offers them too. A run without
    // either sets retry_run_ to 0, meaning nothing to retry, and so also discards an earlier run
    // that was still open for a retry.
    const bool left = !service_.run_records(run, LedgerState::failed).empty() ||
                      !service_.run_records(run, LedgerState::unconfirmed).empty();
    retry_run_ = left ? run : 0;
    ui_->pushButton_retry_failed->setEnabled(retry_run_ != 0);
}

void VideoPublishWidget::retry_failed() {
    RetryFailedDialog dialog(service_, retry_run_, this);
    // Checked again at the click, because the dialog reads the records anew and they may have
    // changed since the run ended.
    if (!dialog.has_choices()) {
        msg_warning(this, QStringLiteral("上次发布没有失败项"));
        return;
    }
    apply_style_sheet(&dialog);
    // A cancel returns before retry_run_ is cleared, so the same run can be retried later.
    if (dialog.exec() != QDialog::Accepted) return;
    // The run is given up once its retry has started, which prevents a second retry of the same
    // records. When the new run ends, run_ended decides afresh whether the button is enabled.
    retry_run_ = 0;
    ui_->pushButton_retry_failed->setEnabled(false);
    // Started before the states are drawn, because that call is what stops the timer again if the
    // service is already idle.
    state_refresh_.start();
    show_publish_states();
}

void VideoPublishWidget::task_delete(int row) {
    // No is passed as the button for the question, and nothing is removed unless the operator
    // agrees.
    if (!msg_confirm_delete(this, QStringLiteral("确定要删除吗？"), QMessageBox::No)) return;
    service_.remove_task(tasklist_.at(row).id);
    reload_tasklist();
}

// The group's id goes in as the item's data, where group_id and ready_accounts read it, so two
// groups with the same name stay distinct. The selection goes back to the first group each time
// the page is shown.
void VideoPublishWidget::reload_groups() {
    groups_ = accounts_.groups();
    ui_->comboBox_groups->clear();
    for (const GroupRecord& group : groups_) {
        ui_->comboBox_groups->addItem(group.name, group.id);
        ui_->comboBox_groups->setItemData(ui_->comboBox_groups->count() - 1, group.name, Qt::ToolTipRole);
    }
    if (!groups_.empty()) ui_->comboBox_groups->setCurrentIndex(0);
    fit_group_list();
}

void VideoPublishWidget::fit_group_list() {
    // The choice itself is only 69 pixels wide; its list opens wide enough for the longest name.
    QAbstractItemView* list = ui_->comboBox_groups->view();
    // The view's column hint covers the text only, so the frame on both sides and the scroll bar
    // are added. A text of 180 pixels, a frame of 1 and a bar of 17 give 180 + 2 + 17 = 199.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width());
}

qint64 VideoPublishWidget::group_id() const {
    return ui_->comboBox_groups->currentData().toLongLong();
}

// Gives the chosen group's accounts, or nothing after telling the operator what is missing. With
// no group selected the map is empty; the login check lets that through and the last check reports
// it.
std::optional<AccountMap> VideoPublishWidget::ready_accounts() {
    const QVariant gid = ui_->comboBox_groups->currentData();
    const AccountMap accounts = gid.isValid() ? accounts_.accounts(gid.toLongLong()) : AccountMap{};
    if (tasklist_.empty()) {
        msg_warning(this, QStringLiteral("请添加视频文件"));
        return std::nullopt;
    }
    if (!check_cookie_expired(accounts)) {
        CookieAuthManage dialog(accounts_, accounts, this);
        apply_style_sheet(&dialog);
        // The result is nothing even if the logins were renewed in this dialog. The map read above
        // is older than the renewal, so the operator starts again and the accounts are read anew.
        dialog.exec();
        return std::nullopt;
    }
    if (accounts.empty()) {
        msg_warning(this, QStringLiteral("请先在\"自媒体账号\"里面添加账号"));
        return std::nullopt;
    }
    return accounts;
}

// Shared by publishing and scheduling, which differ only in the action run on confirming. That
// action runs while the dialog is open, so by the time exec returns a publish may be under way,
// and the timer is started only in that case. A scheduled run does not need it yet.
void VideoPublishWidget::choose_platforms(qint64 gid, const AccountMap& accounts,
                                          std::function<void(const AccountMap&)> confirm) {
    PublishDialog dialog(service_, gid, accounts, tasklist_, this);
    dialog.set_confirm_action(std::move(confirm));
    apply_style_sheet(&dialog);
    dialog.exec();
    if (service_.publishing()) state_refresh_.start();
    show_publish_states();
}

void VideoPublishWidget::publish_tasklist() {
    const std::optional<AccountMap> accounts = ready_accounts();
    if (!accounts) return;
    // Group, pace and task list are all fixed before the dialog opens, and the callback works on
    // its own copies, so it publishes what was on the page at the click.
    const qint64 gid = group_id();
    const std::chrono::minutes pace(ui_->spinBox_pace->value());
    choose_platforms(gid, *accounts, [this, gid, pace, items = tasklist_](const AccountMap& chosen) {
        service_.publish(gid, chosen, items, pace);
    });
}

void VideoPublishWidget::schedule_tasklist() {
    const std::optional<AccountMap> accounts = ready_accounts();
    if (!accounts) return;
    const QDateTime now = schedule_.now();
    // The suggestion is the next full hour: at 14:50 an hour ahead is 15:50, cut to 15:00. Both
    // date and hour come from the shifted time, so 23:20 leads to 00:00 of the following day.
    const QDateTime hour_ahead = now.addSecs(3600);
    const std::optional<QDateTime> due =
        ScheduleTimeDialog::ask(this, QDateTime(hour_ahead.date(), QTime(hour_ahead.time().hour(), 0)), now);
    if (!due) return;
    ScheduledRun run;
    run.due = *due;
    run.gid = group_id();
    run.items = tasklist_;
    // The box counts minutes and the run stores seconds, so 5 becomes 300.
    run.pace_seconds = ui_->spinBox_pace->value() * 60;
    // The lambda is mutable because it adds the chosen platforms to its own copy of the run. Only
    // the tags are stored, not the accounts.
    choose_platforms(run.gid, *accounts, [this, run](const AccountMap& chosen) mutable {
        for (const auto& [tag, account] : chosen) run.platforms << tag;
        // Without a platform the run would have nothing to do when its time came, so it is refused
        // before it reaches the service.
        if (run.platforms.isEmpty()) {
            msg_warning(this, QStringLiteral("请选择发布平台"));
            return;
        }
        schedule_.schedule(run);
        ui_->tabWidget_tasks->setCurrentWidget(ui_->tab_scheduled);
    });
}

}  // namespace widgets
