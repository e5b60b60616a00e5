/*
 * Drives the main window over a temporary application folder and checks it from outside: page
 * switching, the job status line, the tray, quitting, and the pane that collects what the process
 * prints. Services is built before the window in each case, because the window is constructed on
 * it. Quitting ends the process with status 5, so the cases that quit run in a death-test child or
 * in a child mode of the test program. Printed text, background work and the status line reach the
 * window with a delay, so those checks poll through wait_until.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <cstdio>
#include <optional>
#include <thread>

#include "app/services.h"
#include "browser/chrome_profile.h"
#include "browser/webdriver_factory.h"
#include "core/console.h"
#include "core/console_bar.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/running_job.h"
#include "store/db.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/browser_processes.h"
#include "support/child_mode.h"
#include "support/loopback_server.h"
#include "support/qt_helpers.h"
#include "ui_MainWindow.h"
#include "widgets/factories.h"
#include "widgets/read_qss.h"

using test_support::TestAppDir;

namespace {

// Copies the pane as it stands at this moment. Output shows up later than the print that caused
// it, so tests that expect a line call this repeatedly inside wait_until.
QString pane_text(MainWindow& window) {
    return window.form()->textEdit_console->toPlainText();
}

// In the executable folder given as argument: the window, one browser, then "退出程序".
const test_support::ChildMode quit_with_browser("quit-with-browser", [](const QStringList& arguments) {
    const QString dir = arguments.value(0);
    // The application path and HOME are set before the store is opened and the browser started, so
    // that both work inside the test's folder from their first use.
    locations::set_app_path_for_tests(dir);
    qputenv("HOME", (dir + QStringLiteral("/home")).toUtf8());
    store::DB::open(dir + QStringLiteral("/db.db"), dir + QStringLiteral("/static/ins.sql"));
    store::work_ready();
    Services services;
    MainWindow window(services);
    window.show();
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance();
    // Status 1 means that no browser could be started. The parent expects 5, so this case cannot
    // pass for a quit that cleaned up.
    if (!driver) return 1;
    // The driver is still held when the quit is triggered. A process that ends inside this call
    // never reaches the driver's destructor, so the quit itself has to end the browser.
    window.tray_icon()->contextMenu()->findChild<QAction*>(QStringLiteral("action_quit"))->trigger();
    return 0;
});

}  // namespace

TEST(MainWindow, FormPagesAndNavigation) {
    test_support::StartedAppDir app;
    Services services;
    MainWindow window(services);
    Ui_MainWindow* ui = window.form();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora自媒体批量采集发布工具"));
    // Equal minimum and maximum sizes are what make the window fixed; the two checks belong
    // together.
    EXPECT_EQ(window.minimumSize(), QSize(1237, 686));
    EXPECT_EQ(window.maximumSize(), QSize(1237, 686));
    EXPECT_EQ(ui->stackedWidget->geometry(), QRect(109, 39, 1111, 501));
    EXPECT_EQ(ui->textEdit_console->geometry(), QRect(130, 570, 1091, 101));
    EXPECT_EQ(ui->textEdit_console->lineWrapMode(), QTextEdit::NoWrap);

    // Only the first page exists before the window is painted; the first use of the navigation builds the
    // others.
    ASSERT_EQ(ui->stackedWidget->count(), 1);
    EXPECT_EQ(ui->stackedWidget->widget(0)->objectName(), QStringLiteral("DownLoad"));
    EXPECT_EQ(ui->stackedWidget->currentIndex(), 0);

    struct Step {
        QPushButton* button;
        int page;
    };
    // Goes from page 4 down to 0, so that each click changes the page, the start being page 0. The
    // very first click already needs index 4, which exists only if the remaining pages are built
    // before the switch.
    for (Step step : {Step{ui->button_publish_history, 4}, Step{ui->button_setting_account, 3},
                      Step{ui->button_video_publish, 2}, Step{ui->button_video_handle, 1},
                      Step{ui->button_download, 0}}) {
        step.button->click();
        EXPECT_EQ(ui->stackedWidget->currentIndex(), step.page) << step.button->objectName().toStdString();
        EXPECT_EQ(step.button->cursor().shape(), Qt::PointingHandCursor);
    }
    // The sixth page, AccountHealthBoard, is not the target of any of the five buttons above, but
    // it has to be built along with the others.
    const QStringList pages = {"DownLoad",     "VideoHandle",    "VideoPublishWidget",
                               "AccountGroup", "PublishHistory", "AccountHealthBoard"};
    ASSERT_EQ(ui->stackedWidget->count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ui->stackedWidget->widget(i)->objectName(), pages[i]);
}

TEST(MainWindow, TheOtherPagesAreBuiltOnceTheWindowIsPainted) {
    test_support::StartedAppDir app;
    Services services;
    MainWindow window(services);
    widgets::apply_style_sheet(&window);
    window.show();
    // No button is pressed here: showing the window and letting events run must be enough to take
    // the count from 1 to 6. Building the pages must also leave the user on page 0.
    EXPECT_TRUE(test_support::wait_until([&] { return window.form()->stackedWidget->count() == 6; }));
    EXPECT_EQ(window.form()->stackedWidget->currentIndex(), 0);
}

// Checks the "current" property and the drawn pixels separately. In Qt, changing a property does
// not by itself restyle a widget whose style sheet selects on it, so without a repolish the name
// checks would pass and the image checks would fail.
TEST(MainWindow, TheShownPagesButtonLooksCurrent) {
    test_support::StartedAppDir app;
    Services services;
    MainWindow window(services);
    widgets::apply_style_sheet(&window);
    window.show();
    Ui_MainWindow* ui = window.form();
    QPushButton* buttons[] = {ui->button_download, ui->button_video_handle, ui->button_video_publish,
                              ui->button_setting_account};
    auto current_buttons = [&] {
        QStringList names;
        for (QPushButton* button : buttons)
            if (button->property("current").toBool()) names << button->objectName();
        return names;
    };
    EXPECT_EQ(current_buttons(), QStringList{"button_download"});
    const QImage download_current = ui->button_download->grab().toImage();
    // Kept for two comparisons: the button must differ from this while its page is shown, and look
    // exactly like this again once another page is shown.
    const QImage publish_plain = ui->button_video_publish->grab().toImage();

    ui->button_video_publish->click();
    EXPECT_EQ(current_buttons(), QStringList{"button_video_publish"});
    EXPECT_NE(ui->button_download->grab().toImage(), download_current);
    EXPECT_NE(ui->button_video_publish->grab().toImage(), publish_plain);

    // Switches the page without a click. The marking has to follow the page index rather than the
    // button press; index 3 is the account page.
    ui->stackedWidget->setCurrentIndex(3);
    EXPECT_EQ(current_buttons(), QStringList{"button_setting_account"});
    EXPECT_EQ(ui->button_video_publish->grab().toImage(), publish_plain);
}

TEST(MainWindow, StatusLineShowsRunningJobsAndEachPublishStep) {
    test_support::StartedAppDir app;
    Services services;
    MainWindow window(services);
    auto* status = window.findChild<QLabel*>(QStringLiteral("label_job_status"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->geometry().intersects(window.form()->textEdit_console->geometry()));
    EXPECT_FALSE(status->geometry().intersects(window.form()->stackedWidget->geometry()));
    const QString idle = QStringLiteral("正在运行：发布 0 · 下载 0 · 处理 0");
    EXPECT_EQ(status->text(), idle);
    // The line is read once a second, and a waiting step counts its seconds meanwhile.
    auto shows = [&](const QString& pattern) {
        // Anchored, so the whole line has to match and not just a part of it. The limit of 3000 ms
        // leaves room for several of the once-a-second readings.
        const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
        return test_support::wait_until([&] { return whole.match(status->text()).hasMatch(); }, 3000);
    };
    {
        // Held in an optional so that this job can be ended by reset() while the publish job goes
        // on; the publish job ends with the block.
        std::optional<core::RunningJob> download(std::in_place, core::JobKind::download);
        const core::RunningJob publish(core::JobKind::publish, QStringLiteral("今日头条"));
        // The call names no job, yet the step has to appear under 今日头条, the label of the job
        // started last on this thread, while the download only adds to the counts.
        core::job_step(QStringLiteral("上传视频"));
        EXPECT_TRUE(shows(QStringLiteral("正在运行：发布 1 · 下载 1 · 处理 0　　今日头条：上传视频")))
            << status->text().toStdString();
        core::job_wait(QStringLiteral("等待上传完成"), 300);
        // The elapsed seconds depend on when the line is read, so the pattern accepts any number
        // there and fixes only the limit of 300.
        EXPECT_TRUE(
            shows(QStringLiteral("正在运行：发布 1 · 下载 1 · 处理 0　　今日头条：等待上传完成 \\d+/300 s")))
            << status->text().toStdString();
        download.reset();
        // Ending the download takes its count from 1 to 0 and must leave the publish job's waiting
        // step in place.
        EXPECT_TRUE(
            shows(QStringLiteral("正在运行：发布 1 · 下载 0 · 处理 0　　今日头条：等待上传完成 \\d+/300 s")))
            << status->text().toStdString();
    }
    EXPECT_TRUE(shows(idle)) << status->text().toStdString();
    EXPECT_FALSE(pane_text(window).contains(QStringLiteral("今日头条")))
        << "the console keeps only its own lines";
}

TEST(MainWindow, ClosingHidesAndTrayShowsAgain) {
    // The offscreen platform reports no tray, and without one closing the window quits; the
    // override is what makes close() hide it here.
    MainWindow::set_tray_available_for_tests(true);
    // A shared_ptr runs its deleter even when it holds null, so this takes the override back on
    // every way out, including the early return of a failed ASSERT. It is declared before the
    // window and so runs after the window is destroyed.
    const std::shared_ptr<void> tray_again(nullptr,
                                           [](void*) { MainWindow::set_tray_available_for_tests({}); });
    test_support::StartedAppDir app;
    Services services;
    MainWindow window(services);
    window.show();
    // close() returns false when the window ignores the close event, which shows that it was
    // hidden by its own handling and not closed by Qt.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    QMenu* menu = window.tray_icon()->contextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_EQ(texts, (QStringList{"打开主界面", "|", "退出程序"}));
    menu->findChild<QAction*>(QStringLiteral("action_show"))->trigger();
    EXPECT_TRUE(window.isVisible());
}

// GoogleTest runs suites whose name ends in DeathTest ahead of the others, before those have
// started threads that would make forking unreliable.
TEST(MainWindowDeathTest, QuitFromTheTrayEndsWithStatusFive) {
    // The block runs in a child process, so its exit leaves the test program alive. If the action
    // only returned, the block would reach its end without exiting and the test would fail. The
    // empty pattern accepts any text on standard error.
    EXPECT_EXIT(
        {
            test_support::StartedAppDir app;
            Services services;
            MainWindow window(services);
            window.show();
            window.tray_icon()->contextMenu()->findChild<QAction*>(QStringLiteral("action_quit"))->trigger();
        },
        ::testing::ExitedWithCode(5), "");
}

TEST(MainWindowDeathTest, WithoutATrayClosingTheWindowQuitsAndSoDoTheQuitButtonAndCtrlQ) {
    // The offscreen platform has no tray, as a desktop without one.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    // Each way out needs a child process of its own in the loop below, because a quit ends the
    // process it happens in.
    const std::function<void(MainWindow&)> quits[] = {
        [](MainWindow& window) { window.close(); },
        [](MainWindow& window) { window.findChild<QPushButton*>(QStringLiteral("button_quit"))->click(); },
        [](MainWindow& window) {
            QAction* action = window.findChild<QAction*>(QStringLiteral("action_quit_window"));
            EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
            action->trigger();
        },
    };
    for (const auto& quit : quits)
        EXPECT_EXIT(
            {
                test_support::StartedAppDir app;
                Services services;
                MainWindow window(services);
                window.show();
                quit(window);
            },
            ::testing::ExitedWithCode(5), "");
}

TEST(MainWindowDeathTest, QuittingWhileWorkRunsAsksFirstAndStaysOnNo) {
    // The exit statuses tell the outcomes apart: 5 is the expected quit after "yes", 1 means the
    // first close did not ask exactly once about one job, and 2 means the second close returned
    // although the answer was "yes". Should the first close quit despite "no", it would also give
    // 5, so the question itself is what the status 1 check covers.
    EXPECT_EXIT(
        {
            test_support::StartedAppDir app;
            Services services;
            MainWindow window(services);
            window.show();
            const core::RunningJob download(core::JobKind::download);
            QStringList asked;
            QMessageBox::StandardButton answer = QMessageBox::No;
            widgets::set_message_box_hook([&](const widgets::MessageBoxRequest& request) {
                asked << request.text;
                // Read through a reference at each question, so assigning the variable later turns
                // the next answer from "no" into "yes" without a new hook.
                return answer;
            });
            window.close();
            // Still here after "取消": the question was asked once and nothing quit.
            if (asked.size() != 1 || !asked[0].contains(QStringLiteral("1个任务正在进行"))) std::_Exit(1);
            answer = QMessageBox::Yes;
            window.close();
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(5), "");
}

TEST(MainWindow, QuitFromTheTrayEndsTheBrowsersItStarted) {
    TestAppDir app;
    std::unique_ptr<QProcess> child =
        test_support::ChildMode::start(QStringLiteral("quit-with-browser"), {app.path()});
    ASSERT_TRUE(child->waitForStarted());
    // Taken while the child is running, because QProcess reports 0 as the process id once the
    // program has ended. The prefix names both the processes and the profile folders looked for
    // below.
    const QString prefix = browser::ChromeProfile::name_prefix(child->processId());
    ASSERT_TRUE(child->waitForFinished(60000));
    // Without this, a child that never had a browser would satisfy the two emptiness checks below
    // with nothing to clean up.
    ASSERT_EQ(child->exitCode(), 5) << "no browser was open when the program quit";
    // Nothing is waited for: everything is gone by the time the program has exited.
    EXPECT_TRUE(test_support::processes_naming(prefix).empty());
    EXPECT_TRUE(
        QDir(browser::ChromeProfile::folder()).entryList({prefix + QLatin1Char('*')}, QDir::Dirs).isEmpty());
}

TEST(MainWindow, LinesFromTwoThreadsReachThePaneWhole) {
    test_support::StartedAppDir app;
    Services services;
    MainWindow window(services);
    constexpr int kLines = 300;
    auto writer = [](const QString& who) {
        for (int i = 0; i < kLines; ++i)
            print_console(QStringLiteral("%1 line %2 %3").arg(who).arg(i).arg(QString(40, who[0])));
    };
    std::thread first(writer, QStringLiteral("A"));
    std::thread second(writer, QStringLiteral("B"));
    first.join();
    second.join();
    // Goes straight to standard error instead of through print_console, so the pane has to take in
    // that stream as well. It lacks " line ", so the loop below passes over it.
    std::fprintf(stderr, "from standard error\n");

    // The pattern lets the letter and the run of forty differ, for instance A with forty B; the
    // comparison of groups 1 and 3 in the loop excludes that.
    static const QRegularExpression whole(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ([AB]) line (\\d+) (A{40}|B{40})$"));
    // Waits for all 600 lines, 300 from each thread, and for the text from standard error before
    // judging any of them.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            const QString text = pane_text(window);
            return text.count(QStringLiteral(" line ")) >= 2 * kLines && text.contains("from standard error");
        },
        20000));
    // Starts at -1 so that the first index expected of each thread is 0. A lost, repeated or
    // swapped line breaks the step of one, and a complete run ends at 299.
    int seen[2] = {-1, -1};
    for (const QString& line : pane_text(window).split('\n')) {
        if (!line.contains(QStringLiteral(" line "))) continue;
        QRegularExpressionMatch match = whole.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        ASSERT_EQ(match.captured(3)[0], match.captured(1)[0]) << line.toStdString();
        const int who = match.captured(1) == QStringLiteral("A") ? 0 : 1;
        const int index = match.captured(2).toInt();
        EXPECT_EQ(index, seen[who] + 1) << "lines of one thread arrive in order";
        seen[who] = index;
    }
    EXPECT_EQ(seen[0], kLines - 1);
    EXPECT_EQ(seen[1], kLines - 1);
}

// Bars drawn by worker threads through the real console redirection: one line per bar, however often and
// however interleaved they are drawn, with the final bars and the other lines kept.
TEST(MainWindow, EachProgressBarKeepsOneLineInThePane) {
    test_support::StartedAppDir app;
    Services services;
    MainWindow window(services);
    // Each call owns its bar, so the two threads below redraw different bars at the same time and
    // only the shared console connects them.
    auto draw = [](const QString& name, int redraws) {
        core::ConsoleBar bar;
        for (int i = 1; i <= redraws; ++i)
            bar.show(QStringLiteral("%1 [%2] %3").arg(name).arg(i).arg(redraws));
        bar.end();
        print_console(name + QStringLiteral(" 完成"));
    };
    draw(QStringLiteral("单独"), 100);
    std::thread first(draw, QStringLiteral("甲"), 300);
    std::thread second(draw, QStringLiteral("乙"), 300);
    first.join();
    second.join();
    // Each drawer prints its 完成 line after its last redraw, so three of them mean that all the
    // drawing is over.
    ASSERT_TRUE(test_support::wait_until([&] {
        return pane_text(window).count(QStringLiteral(" 完成")) == 3;
    })) << pane_text(window).toStdString();

    static const QRegularExpression bar_line(QStringLiteral("^(单独|甲|乙) \\[\\d+\\] \\d+$"));
    QStringList bars = pane_text(window).split('\n').filter(bar_line);
    // The two threads finish in no fixed order, so both lists are sorted. An earlier state left
    // behind, such as "甲 [299] 300", would be an extra entry and make them differ.
    bars.sort();
    QStringList finals{"单独 [100] 100", "甲 [300] 300", "乙 [300] 300"};
    finals.sort();
    EXPECT_EQ(bars, finals) << pane_text(window).toStdString();
}

TEST(MainWindow, RefreshesTheMusicCatalogueInTheBackgroundAtStart) {
    test_support::StartedAppDir app;
    test_support::LoopbackServer service;
    service.server().Post("/api/musicData", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            R"({"status": "ok", "data": {"musicData": [
                {"music_id": 7, "music_name": "晨光", "music_third_url": "", "music_logo": "",
                 "music_path": "//127.0.0.1/7.mp3", "music_duration": 61}]}})",
            "application/json");
    });
    service.start();
    // The address has to be written before the window is built, since the refresh starts with the
    // window; the server is started first so that the address can answer.
    app.write_hosts(service.base());
    Services services;
    MainWindow window(services);
    test_support::wait_until([] { return !store::db_music_datalist().empty(); }, 20000);
    ASSERT_EQ(store::db_music_datalist().size(), 1u);
    EXPECT_EQ(store::db_music_find(7)->music_name, QStringLiteral("晨光"));
}

TEST(MainWindow, AFailedMusicRefreshIsOneReadableConsoleLineWithItsStackInTheLog) {
    test_support::StartedAppDir app;
    // As at start-up, the log keeps the standard error from before the window took it over.
    const int original_error = ::dup(STDERR_FILENO);
    // The window takes standard error over for its pane. Logging to the duplicate keeps the stack
    // trace out of the pane, where it would break the count of one line below.
    logger::setup(app.file(QStringLiteral("static/log")), original_error);
    test_support::LoopbackServer service;
    service.server().Post("/api/musicData", [](const httplib::Request&, httplib::Response& response) {
        // No status is set, so httplib answers 200 and the failure has to come from reading the
        // body as JSON, not from the HTTP status.
        response.set_content("<html>502 Bad Gateway</html>", "text/html");
    });
    service.start();
    app.write_hosts(service.base());
    Services services;
    MainWindow window(services);
    ASSERT_TRUE(test_support::wait_until(
        [&] { return pane_text(window).contains(QStringLiteral("音乐列表刷新失败：")); }, 20000))
        << pane_text(window).toStdString();

    const QStringList lines = pane_text(window).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << pane_text(window).toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 音乐列表刷新失败："
                                          "reply of .+ is not JSON"))
            .match(lines[0])
            .hasMatch())
        << lines[0].toStdString();
    const QString log =
        QString::fromUtf8(test_support::read_bytes(app.file(QStringLiteral("static/log/error"))));
    EXPECT_TRUE(log.contains(QStringLiteral("音乐列表刷新"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Traceback"))) << log.toStdString();
    // The logger is moved back to standard error before the duplicate is closed, so it is not left
    // writing to a closed descriptor.
    logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
    ::close(original_error);
}
