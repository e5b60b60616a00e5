#pragma once

#include <QString>

#include "base_driver.h"
#include "core/records.h"
#include "platform_info.h"

namespace platforms {

// Publishes video items through the Toutiao creator back-office; cookie login with a manual fallback.
class Toutiao : public BaseDriver {
  public:
    Toutiao(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Opens the back-office with the saved login; true when it shows the logged-in page. No login follows.
    bool check_login();
    // Returns once the home page is logged in, by the saved cookies or by a manual login.
    bool to_home();
    // Lets the operator log in within 60 s, then saves the cookies and trusts them for the platform's days.
    void login_auth(qint64 account_id);
    // Fills and submits the upload form; true when every step ran.
    bool publish_video(const VideoItem& item);

    const PlatformInfo& platform;
    const QString home_url;
    const QString cookie_filepath;
    const AccountRecord account;

  private:
    void replace_text(const QString& locator, const QString& text);
    void fill_texts(const VideoItem& item);
    void choose_cover(const VideoItem& item);
    void confirm_cover();
    void choose_original(const VideoItem& item);
    void submit();
};

}  // namespace platforms
