/*
 * Decides whether a saved login still works and stores the result. run_login_check settles the
 * cases that need no browser, then takes up to two looks with the same driver; look turns a page
 * or an exception into one of three answers. Only two logged-out answers make an expiry, so a
 * passing fault does not end a login. record_login_check then writes the state and adjusts the
 * account's expiry to match.
 */
#include "login_check_job.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

#include "browser/cookie_file.h"
#include "browser/webdriver_factory.h"
#include "core/log.h"
#include "core/pause.h"
#include "platform_info.h"
#include "store/db.h"
#include "store/login_checks.h"

namespace platforms {

namespace {

constexpr double kPageLoadSeconds = 30;
constexpr double kShortestPageLoadSeconds = 10;
// Between a logged-out answer and the look that confirms it.
constexpr double kConfirmPauseSeconds = 5;

enum class Answer { LoggedIn, LoggedOut, NoAnswer };

// The status of the response the page came from, and whether the browser shows its own error page.
const QString kNavigationScript = QStringLiteral(
    "var entry = performance.getEntriesByType('navigation')[0];\n"
    "return {status: entry && entry.responseStatus ? entry.responseStatus : 0,\n"
    "        browserError: location.protocol === 'chrome-error:'};");

// A page without the logged-in marker is an answer only when the server really served it.
bool served_page(browser::WebDriver& driver) {
    // Asks about the page that check_login left open, so it has to run after it. A status of 0,
    // meaning the browser gave none, counts as served, as does 404; 503 or the browser's own error
    // page does not.
    const browser::Json page = driver.execute_script(kNavigationScript);
    return !page.value("browserError", false) && page.value("status", 0) < 500;
}

Answer look(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account) {
    try {
        if (platform.page.check_login(platform, driver, account)) return Answer::LoggedIn;
        return served_page(driver) ? Answer::LoggedOut : Answer::NoAnswer;
    } catch (const std::exception& failure) {
        // A time-out or driver error ends here as NoAnswer, so the second look still takes place.
        logger::warning_exception(failure,
                                  platform.display_name + QStringLiteral(": login check got no answer"));
        return Answer::NoAnswer;
    }
}

}  // namespace

bool has_saved_login(const PlatformInfo& platform, qint64 account_id) {
    // QFileInfo gives size 0 for a missing file, so missing and empty files both count as no
    // login.
    return QFileInfo(browser::cookie_file_path(platform.cookie_prefix, account_id)).size() > 0;
}

double login_check_page_load_seconds() {
    // A scale of 1 gives 30 s; 0.1 would give 3 s and is raised to 10 s.
    return std::max(kPageLoadSeconds * core::pause_scale(), kShortestPageLoadSeconds);
}

LoginState run_login_check(const PlatformInfo& platform, const AccountRecord& account,
                           double page_load_seconds) {
    if (!platform.page.check_login) return LoginState::CheckFailed;
    if (!has_saved_login(platform, account.id)) return LoginState::NotLoggedIn;
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(true);
    if (!driver) return LoginState::CheckFailed;
    // Set before the first look and kept for both, since they share the driver.
    driver->set_page_load_timeout(page_load_seconds);
    const Answer first = look(platform, *driver, account);
    if (first == Answer::LoggedIn) return LoginState::Valid;
    core::pause(kConfirmPauseSeconds);
    const Answer second = look(platform, *driver, account);
    if (second == Answer::LoggedIn) return LoginState::Valid;
    // Logged out twice gives Expired. Logged out once and no answer once, in either order, gives
    // CheckFailed, which leaves the stored expiry alone.
    return first == Answer::LoggedOut && second == Answer::LoggedOut ? LoginState::Expired
                                                                     : LoginState::CheckFailed;
}

void record_login_check(const PlatformInfo& platform, qint64 account_id, LoginState state) {
    store::login_check_save(account_id, state, QDateTime::currentSecsSinceEpoch());
    // A valid login on a platform with login_days of 0 matches neither branch, so its expiry stays
    // as it was.
    if (state == LoginState::Valid && platform.login_days > 0)
        store::setting_account_update_cookie_expired_time(account_id, platform.login_days);
    else if (state == LoginState::Expired || state == LoginState::NotLoggedIn)
        store::account_cookie_expire_now(account_id);
}

}  // namespace platforms
