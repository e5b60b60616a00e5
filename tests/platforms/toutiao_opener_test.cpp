/*
 * Opens Toutiao for an account through the platform catalogue's opener and checks that one visible
 * browser stays open on the home page, with or without saved cookies. Both cases share one site,
 * and the browser is closed within each round so that the next one counts only its own.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "browser/cookie_file.h"
#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "sites/accounts.h"
#include "sites/browser_processes.h"
#include "sites/qt_print.h"
#include "sites/visible_toutiao_test.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

const QString kOpening = QStringLiteral("正在打开今日头条...");
const QString kPrompt = QStringLiteral("今日头条：登录状态失效，请在60秒内手动登录");

// The account page's opener runs on its own thread and leaves its visible browser to the operator, logged in
// or not; the test closes what it left open.
using ToutiaoOpenerTest = sites::VisibleToutiaoTest;

TEST_F(ToutiaoOpenerTest, OpensTheHomePageInAVisibleBrowserThatStaysOpen) {
    // Refused for both cases, so the one with saved cookies can only succeed through those
    // cookies.
    site.set_accept_login(false);
    start_site();
    const platforms::Opener* opener = &platforms::find_platform(QStringLiteral("toutiao"))->opener;
    ASSERT_NE(opener, nullptr);

    struct Case {
        const char* name;
        bool saved_cookies;
        QStringList lines;
    };
    const Case cases[] = {
        {"saved cookies", true, {kOpening}},
        {"login not finished in time", false, {kOpening, kPrompt}},
    };
    for (const Case& c : cases) {
        // Each case makes its own account, so the cookie file written for the first is not picked
        // up by the second.
        const AccountRecord account = sites::make_account(QStringLiteral("toutiao"));
        const QString cookies = browser::cookie_file_path(QStringLiteral("toutiao_"), account.id);
        if (c.saved_cookies)
            browser::save_cookie_file(cookies, browser::Json::array({site.session_cookie()}));
        QStringList lines;
        {
            test_support::CapturedOutput output;
            (*opener)(account);
            lines = output.messages();
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(sites::close_left_open_browsers(), QStringList({home()})) << c.name;
        // The file exists only where the test wrote it: a login that was not finished leaves none
        // behind.
        EXPECT_EQ(QFile::exists(cookies), c.saved_cookies) << c.name;
    }
    // Counted over both cases.
    EXPECT_EQ(site.login_count(), 0);
}

}  // namespace
