#pragma once

#include <QString>

#include "publisher_page.h"

namespace platforms {

// Posts videos from the account's Weibo home page; cookie login with a password fallback on the Sina login
// page, where the operator passes any security check by hand.
class Weibo : public PublisherPage {
  public:
    Weibo(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Types the user name and password into the login page and waits 30 s for the logged-in page; then saves
    // the cookies and trusts them for the platform's login days.
    void password_login();
    // Posts the text with the video under its title (the first 28 characters); true when every step ran.
    bool publish_video(const QString& title, const QString& text, const QString& video_path);

  private:
    void log_in() override;
    QString login_url() const;
};

}  // namespace platforms
