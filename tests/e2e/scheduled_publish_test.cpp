/*
 * Checks scheduled publishing from the page down to the site, under a clock that the test moves by
 * hand. The fixture sets up a served Toutiao site, short pauses and automatic message box answers.
 * The test schedules the same item for nine o'clock twice, cancels one run from its table row,
 * then sets the clock to the due time. The schedule notices the change while the test waits, and a
 * single submission is expected.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "browser/cookie_file.h"
#include "core/pause.h"
#include "core/worker_pool.h"
#include "platforms/account_service.h"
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
#include "widgets/factories.h"
#include "widgets/publish_dialog.h"
#include "widgets/schedule_time_dialog.h"
#include "widgets/video_publish_widget.h"

namespace {

using namespace std::chrono_literals;
using test_support::wait_until;

class ScheduledPublishE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        store::work_ready();
        site_.start();
        app_.write_hosts(site_.base());
        // Questions get Yes and other boxes get Ok, so a message box cannot hold up the test
        // waiting for a person.
        widgets::set_message_box_hook([](const widgets::MessageBoxRequest& request) {
            return request.icon == QMessageBox::Question ? QMessageBox::Yes : QMessageBox::Ok;
        });
    }
    void TearDown() override {
        widgets::set_message_box_hook(nullptr);
        core::set_pause_scale_for_tests(1);
    }

    // Presses "定时发布", picks the time and confirms the group's platforms, as the operator would.
    QStringList schedule_at(widgets::VideoPublishWidget& page, const QDateTime& due) {
        QStringList dialogs;
        // Kept in a local so that it stays in place through the click below, which returns after
        // the dialogs are answered. An unforeseen dialog is rejected but still recorded, so the
        // caller's comparison shows it.
        const auto answer = test_support::answer_modals([&](QWidget* modal) {
            dialogs << QString::fromLatin1(modal->metaObject()->className());
            if (auto* time = qobject_cast<widgets::ScheduleTimeDialog*>(modal)) {
                time->findChild<QDateTimeEdit*>("dateTimeEdit_due")->setDateTime(due);
                time->findChild<QPushButton*>("button_ok")->click();
            } else if (auto* choice = qobject_cast<widgets::PublishDialog*>(modal)) {
                choice->findChild<QPushButton*>("action_button")->click();
            } else {
                static_cast<QDialog*>(modal)->reject();
            }
        });
        page.findChild<QPushButton*>("pushButton_schedule_task")->click();
        return dialogs;
    }

    test_support::TestAppDir app_;
    sites::ToutiaoSite site_;
    // Stands two seconds before the due time and moves only when the test assigns it.
    QDateTime clock_ = QDateTime(QDate(2026, 3, 1), QTime(8, 59, 58));
};

TEST_F(ScheduledPublishE2E, ARunDueInTwoSecondsPublishesToTheSiteAndACancelledOneNever) {
    test_support::make_logged_in_account(QStringLiteral("toutiao"), QStringLiteral("toutiao_"),
                                         site_.session_cookie());

    core::WorkerPool pool;
    platforms::PublishingService publishing(pool);
    platforms::AccountService accounts(pool);
    // The schedule reads the time through this lambda, so assigning clock_ is enough to make a run
    // due.
    platforms::ScheduleService schedule(
        publishing, [this] { return clock_; }, 20ms);
    widgets::VideoPublishWidget page(publishing, accounts, schedule);
    page.onShow();
    test_support::add_publish_item(page, app_.path(), QStringLiteral("first"), QStringLiteral("第一条视频"));
    schedule.begin();

    const QDateTime due(QDate(2026, 3, 1), QTime(9, 0));
    const QStringList expected{QStringLiteral("widgets::ScheduleTimeDialog"),
                               QStringLiteral("widgets::PublishDialog")};
    ASSERT_EQ(schedule_at(page, due), expected);
    ASSERT_EQ(schedule_at(page, due), expected);
    auto* table = page.findChild<QTableWidget*>("tableWidget_scheduled");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("2026-03-01 09:00"));
    // From 08:59:58 to 09:00:00 leaves two seconds, and the clock stands still, so the text is
    // exact.
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("00:00:02"));
    EXPECT_EQ(page.findChild<QTabWidget*>("tabWidget_tasks")->tabText(1), QStringLiteral("定时发布（2）"));
    // The second one is cancelled from its row.
    const auto buttons = table->cellWidget(1, 4)->findChildren<QPushButton*>();
    // The row holds two buttons and the second one cancels; the row count dropping from 2 to 1
    // confirms it.
    ASSERT_EQ(buttons.size(), 2);
    buttons[1]->click();
    ASSERT_EQ(table->rowCount(), 1);

    // Capture starts before the clock moves, so the line announcing the start of the run cannot be
    // missed.
    test_support::CapturedOutput output;
    clock_ = due;
    const QString done = QStringLiteral("今日头条发布视频成功：第一条视频");
    ASSERT_TRUE(wait_until([&] { return output.messages().contains(done); }, 120000))
        << output.text().toStdString();
    ASSERT_TRUE(wait_until([] { return test_support::chromedriver_children() == 0; }, 30000));
    ASSERT_TRUE(pool.wait_for_done(30000));
    // Ticks after the start bring nothing more: the run started once, the cancelled one never.
    wait_until([] { return false; }, 200);
    // The idle wait above gives a wrong second start time to reach the pool, and this lets it
    // finish before the submissions are counted.
    ASSERT_TRUE(pool.wait_for_done(30000));
    ASSERT_TRUE(site_.wait_for_submissions(1));
    const std::vector<nlohmann::json> submitted = site_.submissions();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].at("title"), "第一条视频");
    EXPECT_EQ(submitted[0].at("video"), "first.mp4");
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(output.messages().contains(QStringLiteral("定时发布任务（2026-03-01 09:00）开始")));
}

}  // namespace
