/*
 * Runs the Toutiao login job, looked up by name, against a test site in a visible browser, once
 * with the login accepted and once with it refused. The checks cover the job's result, the
 * operator's lines, the cookie file, the stored expiry and the browsers left behind. Site switches
 * are set before start_site(), and the account is made before the job runs.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "browser/cookie_file.h"
#include "core/db.h"
#include "core/platform.h"
#include "sites/accounts.h"
#include "sites/browser_processes.h"
#include "sites/qt_print.h"
#include "sites/visible_toutiao_test.h"
#include "support/captured_output.h"

namespace {

using ToutiaoLoginJobTest = sites::VisibleToutiaoTest;

TEST_F(ToutiaoLoginJobTest, OperatorLoginInAVisibleBrowserSavesCookiesForThirtyDays) {
    start_site();
    const AccountRecord account = sites::make_account(QStringLiteral("toutiao"));
    const platforms::LoginJob* job = platforms::find_login_job(QStringLiteral("toutiao_login_auth"));
    // The lookup gives a pointer that is dereferenced below, so an unknown name has to stop the
    // test here.
    ASSERT_NE(job, nullptr);

    // Taken before the login, so it is a lower bound: the expiry must lie at least 30 * 24 * 3600
    // = 2592000 seconds after it.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    bool result = false;
    QStringList messages;
    {
        test_support::CapturedOutput output;
        result = (*job)(account.gid, account);
        // The messages are copied out while the capture object still exists, since it ends with
        // this block.
        messages = output.messages();
    }

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({QStringLiteral("今日头条：登录状态失效，请在60秒内手动登录"),
                                     QStringLiteral("今日头条 授权登录成功")}));
    const QString path = browser::cookie_file_path(QStringLiteral("toutiao_"), account.id);
    // The file holds protected bytes, which have to be unprotected before they can be parsed as
    // JSON.
    const browser::Json saved =
        browser::Json::parse(platform::unprotect(test_support::read_bytes(path)).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site.session_cookie()["value"]);
    const qint64 expiry =
        db::setting_account_select(account.gid).at(QStringLiteral("toutiao")).cookie_expired_at;
    EXPECT_GE(expiry, before + 30 * 24 * 3600);
    // After a successful login no driver process may remain.
    EXPECT_EQ(sites::chromedriver_children(), 0);
}

TEST_F(ToutiaoLoginJobTest, LoginNotFinishedInTimeSavesNothingAndLeavesTheBrowserOpen) {
    site.set_accept_login(false);
    start_site();
    const AccountRecord account = sites::make_account(QStringLiteral("toutiao"));
    db::setting_account_update_cookie_expired_time(account.id, 2);
    const auto expiry = [&] {
        return db::setting_account_select(account.gid).at(QStringLiteral("toutiao")).cookie_expired_at;
    };
    const qint64 before = expiry();

    // Starts as true, the opposite of what is expected, so the check below depends on the job's
    // own answer.
    bool result = true;
    QStringList messages;
    {
        test_support::CapturedOutput output;
        result = (*platforms::find_login_job(QStringLiteral("toutiao_login_auth")))(account.gid, account);
        messages = output.messages();
    }

    EXPECT_FALSE(result);
    EXPECT_EQ(messages, QStringList({QStringLiteral("今日头条：登录状态失效，请在60秒内手动登录")}));
    EXPECT_FALSE(QFile::exists(browser::cookie_file_path(QStringLiteral("toutiao_"), account.id)));
    EXPECT_EQ(expiry(), before);
    // Closes the browser the job left open for the operator and checks that it was a single one,
    // showing the home page.
    EXPECT_EQ(sites::close_left_open_browsers(), QStringList({home()}));
}

}  // namespace
