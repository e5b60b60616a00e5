// The daily login check while the program runs with only its tray icon: reached on a test clock, it checks
// every saved login and raises the tray reminder, whose click opens the health board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QStackedWidget>
#include <QSystemTrayIcon>

#include "app/main_window.h"
#include "app/services.h"
#include "browser/cookie_file.h"
#include "core/log.h"
#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "sites/toutiao_site.h"
#include "store/db.h"
#include "store/first_start.h"
#include "store/login_checks.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/qt_helpers.h"
#include "widgets/account_health_board.h"

namespace {

// Saves a login for the account that the stand-in no longer accepts.
void save_stale_login(const sites::StandInSite& site, const AccountRecord& account) {
    // Only the value differs from a cookie the site accepts, so the login fails on its session and
    // not on a missing or misnamed cookie.
    nlohmann::ordered_json cookie = site.session_cookie();
    cookie["value"] = "stale-session";
    browser::save_cookie_file(browser::cookie_file_path(QStringLiteral("toutiao_"), account.id),
                              nlohmann::ordered_json::array({cookie}));
}

TEST(DailyLoginCheck, OffByDefaultThenFiresOnTheTestClockAndItsReminderOpensTheBoard) {
    test_support::StartedAppDir app;
    // Pauses shrink to a hundredth so the check finishes quickly. The scale is shared by the whole
    // process, hence the reset to 1 at the end.
    core::set_pause_scale_for_tests(0.01);
    logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
    sites::ToutiaoSite site;
    site.start();
    app.write_hosts(site.base());
    const AccountRecord account =
        test_support::make_account(QStringLiteral("toutiao"), QStringLiteral("早班"));
    save_stale_login(site, account);

    // Set before the window is built, so that the test does not depend on a tray in the desktop it
    // runs on.
    MainWindow::set_tray_available_for_tests(true);
    // A shared_ptr runs its deleter even for a null pointer, so the override is lifted on every
    // way out, including a failed ASSERT that returns early.
    const std::shared_ptr<void> tray_again(nullptr,
                                           [](void*) { MainWindow::set_tray_available_for_tests({}); });
    Services services;
    MainWindow window(services);
    EXPECT_FALSE(services.health.daily_time().has_value());
    EXPECT_FALSE(services.health.daily_timer().next_due().isValid());
    // Only the tray icon is left.
    window.close();
    ASSERT_FALSE(window.isVisible());

    // The test clock stands a little before nine and runs on from there.
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 59, 59, 700));
    QElapsedTimer running;
    running.start();
    // Real elapsed time is added to the fixed start, so nine o'clock comes about 300 ms after the
    // stopwatch starts. The clock is replaced before the time is set, because the next due moment
    // is worked out from it: with the real clock it would not fall on 1 May 2024.
    services.health.daily_timer().set_clock_for_tests([&] { return start.addMSecs(running.elapsed()); });
    services.health.set_daily_time(QTime(9, 0));
    EXPECT_EQ(store::daily_check_time_select(), QTime(9, 0));
    EXPECT_EQ(services.health.daily_timer().next_due(), QDateTime(QDate(2024, 5, 1), QTime(9, 0)));

    // The wait runs the event loop until the reminder text appears, for at most two minutes; the
    // checks below rely on the finished run.
    ASSERT_TRUE(test_support::wait_until([&] { return !window.last_tray_message().isEmpty(); }, 120000));
    EXPECT_EQ(window.last_tray_message(), QStringLiteral("1个账号登录已过期或两天内过期：今日头条"));
    EXPECT_EQ(store::login_check_find(account.id)->state, LoginState::Expired);
    EXPECT_EQ(site.requests("/profile_v4/index"), 4);
    // Having fired, the timer has moved on by one day to the same time.
    EXPECT_EQ(services.health.daily_timer().next_due(), QDateTime(QDate(2024, 5, 2), QTime(9, 0)));

    // Emitting the signal by hand stands in for a click on the balloon, which needs no real tray.
    emit window.tray_icon()->messageClicked();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(test_support::widget<QStackedWidget>(window, QStringLiteral("stackedWidget"))->currentWidget(),
              window.health_board());
    core::set_pause_scale_for_tests(1);
}

// Calls the message builder directly with hand-made rows, without a window, a site or a timer.
TEST(DailyLoginCheck, NoReminderWhileEveryLoginHoldsForMoreThanTwoDays) {
    platforms::HealthRow fine;
    fine.platform_name = QStringLiteral("今日头条");
    fine.state = LoginState::Valid;
    fine.days_left = 29.5;
    platforms::HealthRow failed = fine;
    failed.state = LoginState::CheckFailed;
    failed.days_left = 12;
    platforms::HealthRow unestimated = fine;
    unestimated.state = LoginState::Unchecked;
    unestimated.days_left.reset();
    // None of the three counts: 29.5 days is far off, a failed check with 12 days left is no
    // expiry, and a row without an estimate gives nothing to warn about. An empty text means no
    // reminder.
    EXPECT_EQ(platforms::LoginHealthService::attention_message({fine, failed, unestimated}), QString());

    platforms::HealthRow soon = fine;
    soon.platform_name = QStringLiteral("新浪微博");
    soon.days_left = 1.9;
    platforms::HealthRow expired = fine;
    expired.state = LoginState::Expired;
    platforms::HealthRow never = fine;
    never.platform_name = QStringLiteral("抖音");
    never.state = LoginState::NotLoggedIn;
    // Four rows count: the two with 1.9 days left, the expired one and the one not logged in. The
    // number is of accounts, while a platform is named once, in order of first appearance, so the
    // repeated row adds to the 4 but not to the names. The expired row still has 29.5 days left
    // from its copy, so its state alone makes it count.
    EXPECT_EQ(platforms::LoginHealthService::attention_message({fine, soon, expired, never, soon}),
              QStringLiteral("4个账号登录已过期或两天内过期：新浪微博、今日头条、抖音"));
}

}  // namespace
