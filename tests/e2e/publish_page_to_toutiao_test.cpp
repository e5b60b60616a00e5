/*
 * Drives the publish page as a user does and checks what reaches a Toutiao site served by the
 * test. The fixture shortens the pauses, starts the site and points the app's hosts at it, so the
 * site must be running before its address is written. The test saves a login, adds two items and
 * presses the publish button; a timer answers the dialog while that click is still running. The
 * outcome is then read from the log lines, the site's submissions and the store.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "browser/cookie_file.h"
#include "core/pause.h"
#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"
#include "platforms/schedule_service.h"
#include "sites/toutiao_site.h"
#include "store/db.h"
#include "store/first_start.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/browser_processes.h"
#include "support/captured_output.h"
#include "support/logged_in_account.h"
#include "support/publish_form.h"
#include "support/qt_helpers.h"
#include "support/qt_print.h"
#include "widgets/publish_dialog.h"
#include "widgets/video_publish_widget.h"

namespace {

using test_support::wait_until;

class PublishToutiaoE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        store::work_ready();
        site_.start();
        app_.write_hosts(site_.base());
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    test_support::TestAppDir app_;
    sites::ToutiaoSite site_;
};

TEST_F(PublishToutiaoE2E, StartAndConfirmPublishEveryListedItemToTheGroupsToutiaoAccount) {
    test_support::make_logged_in_account(QStringLiteral("toutiao"), QStringLiteral("toutiao_"),
                                         site_.session_cookie());

    // The pool is declared ahead of the services that use it, so it is destroyed after them.
    core::WorkerPool pool;
    platforms::PublishingService publishing(pool);
    platforms::AccountService accounts(pool);
    platforms::ScheduleService schedule(publishing);
    widgets::VideoPublishWidget page(publishing, accounts, schedule);
    page.onShow();
    test_support::add_publish_item(page, app_.path(), QStringLiteral("first"), QStringLiteral("第一条视频"),
                                   true);
    test_support::add_publish_item(page, app_.path(), QStringLiteral("second"), QStringLiteral("第二条视频"),
                                   false);

    test_support::CapturedOutput output;
    QStringList dialogs;
    QTimer confirm;
    // The click below does not return while a dialog is open, so the answer has to come from a
    // timer firing in the dialog's own event loop. An unexpected dialog is noted and rejected,
    // which ends the wait and makes the comparison of names fail.
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) return;
        dialogs << QString::fromLatin1(modal->metaObject()->className());
        if (auto* choice = qobject_cast<widgets::PublishDialog*>(modal))
            choice->findChild<QPushButton*>("action_button")->click();
        else
            modal->reject();
    });
    confirm.start(10);
    page.findChild<QPushButton*>("pushButton_publish_task")->click();
    confirm.stop();
    ASSERT_EQ(dialogs, QStringList{QStringLiteral("widgets::PublishDialog")});

    // The item added first goes up last, so its success line marks the end of the run for both.
    const QString done = QStringLiteral("今日头条发布视频成功：第一条视频");
    ASSERT_TRUE(wait_until([&] { return output.messages().contains(done); }, 120000))
        << output.text().toStdString();
    // Waits for the browser processes to go and the worker to finish, so nothing from the run is
    // still working when the results are read.
    ASSERT_TRUE(wait_until([] { return test_support::chromedriver_children() == 0; }, 30000));
    ASSERT_TRUE(pool.wait_for_done(30000));

    // The task list is newest first, so the second item goes up first.
    ASSERT_TRUE(site_.wait_for_submissions(2));
    const std::vector<nlohmann::json> submitted = site_.submissions();
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[0], nlohmann::json::parse(R"({"title": "第二条视频", "abstract": "第二条视频的简介",
        "original": "转载", "video": "second.mp4", "cover": "second.png", "confirmations": 3})"));
    EXPECT_EQ(submitted[1], nlohmann::json::parse(R"({"title": "第一条视频", "abstract": "第一条视频的简介",
        "original": "原创", "video": "first.mp4", "cover": "first.png", "confirmations": 3})"));
    const QStringList messages = output.messages();
    EXPECT_TRUE(messages.contains(QStringLiteral("开始发布任务。。。")));
    EXPECT_TRUE(messages.contains(QStringLiteral("今日头条发布视频成功：第二条视频")));
    EXPECT_EQ(site_.login_count(), 0) << "the saved login was replayed";
    EXPECT_EQ(store::video_list().size(), 2u) << "published items stay in the store";
}

}  // namespace
