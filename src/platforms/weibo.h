#pragma once

#include <QString>

#include "base_driver.h"
#include "core/records.h"
#include "platform_info.h"

namespace platforms {

// Posts videos from the account's Weibo home page; cookie login with a password fallback on the Sina login
// page, where the operator passes any security check by hand.
class Weibo : public BaseDriver {
  public:
    Weibo(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Opens the back-office with the saved login; true when it shows the logged-in page. No login follows.
    bool check_login();
    // Returns once the home page is logged in, by the saved cookies or by the password login.
    bool to_home();
    // Types the user name and password into the login page and waits 30 s for the logged-in page; then saves
    // the cookies and trusts them for the platform's login days.
    void password_login();
    // Posts the text with the video under its title (the first 28 characters); true when every step ran.
    bool publish_video(const QString& title, const QString& text, const QString& video_path);

    const PlatformInfo& platform;
    const QString home_url;
    const QString cookie_filepath;
    const QString username;
    const AccountRecord account;

  private:
    QString login_url() const;

    // Typed into the login form only; never printed, logged or shown.
    const QString password;
};

}  // namespace platforms
