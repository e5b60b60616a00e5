#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "browser/live_browsers.h"
#include "console_pane.h"
#include "console_redirect.h"
#include "core/constants.h"
#include "core/hosts.h"
#include "core/paths.h"
#include "core/running_job.h"
#include "emitting_stream.h"
#include "services.h"
#include "store/music_api.h"
#include "ui_MainWindow.h"
#include "widgets/account_group.h"
#include "widgets/account_health_board.h"
#include "widgets/desktop.h"
#include "widgets/down_load.h"
#include "widgets/factories.h"
#include "widgets/guarded_handler.h"
#include "widgets/job_status_label.h"
#include "widgets/publish_history.h"
#include "widgets/read_qss.h"
#include "widgets/video_handle_dialog.h"
#include "widgets/video_publish_widget.h"

MainWindow::MainWindow(Services& services) : services_(services), ui_(std::make_unique<Ui_MainWindow>()) {
    // Styled before its widgets exist, so each is polished once rather than built plain and styled again.
    widgets::apply_style_sheet(this);
    ui_->setupUi(this);
    console_ = std::make_unique<ConsolePane>(ui_->textEdit_console);
    setWindowTitle(config::WINDOW_TITLE);
    setFixedSize(size());
    build_first_page();
    connect_navigation();
    // Between the pages and the console, so every fixed place of the form stays where it is.
    (new widgets::JobStatusLabel(ui_->centralwidget))->setGeometry(130, 544, 1091, 22);
    build_tray();
    build_quit();
    // The application's own quit closes every window first; that close is no request to quit again.
    qApp->installEventFilter(this);
    connect_login_reminder();
    watch_schedule();
    redirect_console();
    start_music_refresh();
}

MainWindow::~MainWindow() = default;

void MainWindow::build_first_page() {
    // Made inside the styled stack: a page made apart and moved in would be styled a second time.
    download_page_ = new widgets::DownLoad(services_.download, ui_->stackedWidget);
    ui_->stackedWidget->addWidget(download_page_);
    ui_->stackedWidget->setCurrentIndex(0);
}

void MainWindow::build_remaining_pages() {
    if (video_handle_page_) return;
    QStackedWidget* pages = ui_->stackedWidget;
    video_handle_page_ = new widgets::VideoHandleDialog(services_.processing, pages);
    publish_page_ =
        new widgets::VideoPublishWidget(services_.publishing, services_.accounts, services_.schedule, pages);
    account_page_ = new widgets::AccountGroup(services_.accounts, pages);
    for (QWidget* page : {static_cast<QWidget*>(video_handle_page_), static_cast<QWidget*>(publish_page_),
                          static_cast<QWidget*>(account_page_)})
        pages->addWidget(page);
    // The history page comes after the four fixed ones.
    history_page_ = new widgets::PublishHistory(services_.publishing, pages);
    pages->addWidget(history_page_);
    // The health board belongs to the accounts: opened from their page and from the tray's reminder.
    health_page_ = new widgets::AccountHealthBoard(services_.health, pages);
    pages->addWidget(health_page_);
    connect(account_page_, &widgets::AccountGroup::healthBoardRequested, this,
            &MainWindow::show_health_board);
    // Only now is the publish page there to ask about runs missed while the program was closed.
    services_.schedule.begin();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // Building the other pages and styling them takes longer than the whole window's first paint.
    if (event->type() == QEvent::Paint && !remaining_pages_due_) {
        remaining_pages_due_ = true;
        QTimer::singleShot(0, this, &MainWindow::build_remaining_pages);
    }
    return handled;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) app_quitting_ = true;
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::show_history() {
    build_remaining_pages();
    widgets::run_handler(this, QStringLiteral("刷新发布记录"), [this] { history_page_->onShow(); });
    ui_->stackedWidget->setCurrentWidget(history_page_);
}

void MainWindow::connect_navigation() {
    QStackedWidget* pages = ui_->stackedWidget;
    connect(ui_->button_download, &QPushButton::clicked, this, [pages] { pages->setCurrentIndex(0); });
    connect(ui_->button_video_handle, &QPushButton::clicked, this, [this, pages] {
        build_remaining_pages();
        pages->setCurrentIndex(1);
    });
    connect(ui_->button_video_publish, &QPushButton::clicked, this, [this, pages] {
        build_remaining_pages();
        // A page that cannot be read is told in a box and shown as it was.
        widgets::run_handler(this, QStringLiteral("刷新发布页"), [this] { publish_page_->onShow(); });
        pages->setCurrentIndex(2);
    });
    connect(ui_->button_setting_account, &QPushButton::clicked, this, [this, pages] {
        build_remaining_pages();
        pages->setCurrentIndex(3);
    });
    connect(ui_->button_publish_history, &QPushButton::clicked, this, &MainWindow::show_history);
    connect(pages, &QStackedWidget::currentChanged, this, &MainWindow::mark_current_page);
    mark_current_page(pages->currentIndex());
    connect(ui_->button_help, &QPushButton::clicked, this, [] {
        QString address;
        try {
            address = hosts::base(QStringLiteral("help_page"));
        } catch (const std::exception&) {
            return;  // no help page configured: the button does nothing
        }
        widgets::open_with_default_app(address);
    });
}

void MainWindow::mark_current_page(int index) {
    QPushButton* buttons[] = {ui_->button_download, ui_->button_video_handle, ui_->button_video_publish,
                              ui_->button_setting_account, ui_->button_publish_history};
    const int marked = ui_->stackedWidget->widget(index) == health_page_ ? 3 : index;
    for (int i = 0; i < 5; ++i) {
        buttons[i]->setProperty("current", i == marked);
        // Property selectors of the style sheet are read again only on a new polish.
        buttons[i]->style()->unpolish(buttons[i]);
        buttons[i]->style()->polish(buttons[i]);
    }
}

void MainWindow::build_tray() {
    auto* menu = new QMenu(this);
    QAction* show_action = menu->addAction(QStringLiteral("打开主界面"));
    show_action->setObjectName(QStringLiteral("action_show"));
    menu->addSeparator();
    QAction* quit_action = menu->addAction(QStringLiteral("退出程序"));
    quit_action->setObjectName(QStringLiteral("action_quit"));
    connect(show_action, &QAction::triggered, this, &QWidget::showNormal);
    connect(quit_action, &QAction::triggered, this, [this] { request_quit(); });

    tray_ = new QSystemTrayIcon(QIcon(locations::static_path(QStringLiteral("logo.ico"))), this);
    tray_->setContextMenu(menu);
    tray_->show();
}

void MainWindow::connect_login_reminder() {
    connect(&services_.health, &platforms::LoginHealthService::attentionNeeded, this,
            &MainWindow::show_login_reminder);
    connect(tray_, &QSystemTrayIcon::messageClicked, this, &MainWindow::show_health_board);
}

void MainWindow::show_login_reminder(const QString& message) {
    last_tray_message_ = message;
    tray_->showMessage(QStringLiteral("账号登录提醒"), message + QStringLiteral("。点击查看账号状态"),
                       QSystemTrayIcon::Warning);
}

widgets::AccountHealthBoard* MainWindow::health_board() {
    build_remaining_pages();
    return health_page_;
}

void MainWindow::show_health_board() {
    build_remaining_pages();
    showNormal();
    raise();
    activateWindow();
    ui_->stackedWidget->setCurrentWidget(health_page_);
}

void MainWindow::watch_schedule() {
    // Scheduled runs start with the window hidden too; the tray tells of them.
    connect(&services_.schedule, &platforms::ScheduleService::runStarted, this,
            [this](const ScheduledRun& run) {
                tray_->showMessage(QStringLiteral("定时发布"),
                                   QStringLiteral("定时发布任务（%1）已开始")
                                       .arg(run.due.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
            });
}

void MainWindow::redirect_console() {
    stream_ = new EmittingStream(this);
    connect(stream_, &EmittingStream::textWritten, this, &MainWindow::outputWritten);
    redirect_ = std::make_unique<ConsoleRedirect>(stream_);
}

void MainWindow::start_music_refresh() {
    // One request per start; nothing waits for it, and a failure is one readable console line.
    services_.pool.run(QStringLiteral("音乐列表刷新"), store::refresh_music);
}

void MainWindow::build_quit() {
    // The way out that needs no tray: a button at the foot of the side strip and Ctrl+Q anywhere.
    auto* quit = new QPushButton(QStringLiteral("退出"), ui_->widget);
    quit->setObjectName(QStringLiteral("button_quit"));
    quit->setCursor(Qt::PointingHandCursor);
    quit->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    quit->setGeometry(10, 640, 81, 28);
    connect(quit, &QPushButton::clicked, this, [this] { request_quit(); });
    auto* shortcut = new QAction(QStringLiteral("退出"), this);
    shortcut->setObjectName(QStringLiteral("action_quit_window"));
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    shortcut->setShortcutContext(Qt::ApplicationShortcut);
    addAction(shortcut);
    connect(shortcut, &QAction::triggered, this, [this] { request_quit(); });
}

namespace {

std::optional<bool>& tray_for_tests() {
    static std::optional<bool> available;
    return available;
}

}  // namespace

void MainWindow::set_tray_available_for_tests(std::optional<bool> available) {
    tray_for_tests() = available;
}

bool MainWindow::tray_available() {
    return tray_for_tests().value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void MainWindow::request_quit() {
    const std::vector<core::JobView> running = core::running_jobs();
    if (!running.empty() &&
        !widgets::msg_question(
            this, config::WINDOW_TITLE,
            QStringLiteral("还有%1个任务正在进行（发布、下载或处理），退出后这些任务将中止。"
                           "确定退出吗？")
                .arg(running.size()),
            QStringLiteral("退出"), QStringLiteral("取消")))
        return;
    quit_program();
}

void MainWindow::quit_program() {
    tray_->contextMenu()->close();
    tray_->hide();
    hide();
    // Work not started yet is dropped and says so in the ledger; the running jobs end with the process.
    services_.pool.drop_queued();
    std::fflush(nullptr);
    if (before_quit_) before_quit_();
    // Running workers are not waited for, but no browser of ours may outlive the program.
    browser::end_all_browsers();
    std::_Exit(5);
}

void MainWindow::outputWritten(const QString& text) {
    console_->append(text);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (app_quitting_) return;
    event->ignore();
    // Hidden to the tray where there is one; without a tray a hidden window could never come back.
    if (tray_available())
        hide();
    else
        request_quit();
}
