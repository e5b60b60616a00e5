/*
 * Gives the platform pages their shared way to a logged-in browser: the saved login is tried
 * first, and the derived class's own log_in runs only when that fails.
 */
#include "publisher_page.h"

#include "browser/cookie_file.h"
#include "core/console.h"

namespace platforms {

// In the initializers `platform` and `account` mean the parameters, not the members of the same
// name, so the cookie path does not depend on the order of the members.
PublisherPage::PublisherPage(const PlatformInfo& platform, browser::WebDriver& driver,
                             const AccountRecord& account, QString home_url, SavedLogin saved_login)
    : BaseDriver(driver),
      platform(platform),
      home_url(std::move(home_url)),
      cookie_filepath(browser::cookie_file_path(platform.cookie_prefix, account.id)),
      account(account),
      saved_login_(std::move(saved_login)) {}

bool PublisherPage::check_login() {
    return restore_saved_login(home_url, cookie_filepath, saved_login_.logged_in_marker, saved_login_.reload,
                               saved_login_.settle);
}

void PublisherPage::to_home() {
    if (check_login()) return;
    log_in();
}

// A std::exception ends the step, its text is printed and the caller goes on; anything else thrown
// passes through.
void PublisherPage::reported_step(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& failure) {
        print_bare(QString::fromStdString(failure.what()));
    }
}

}  // namespace platforms
