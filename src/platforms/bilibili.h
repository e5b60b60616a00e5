#pragma once

#include <QString>
#include <QStringList>

#include "base_driver.h"
#include "core/records.h"
#include "platform_info.h"

namespace platforms {

// Publishes videos through the Bilibili member back-office; cookie login with a manual fallback.
class Bilibili : public BaseDriver {
  public:
    Bilibili(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Opens the back-office with the saved login; true when it shows the logged-in page. No login follows.
    bool check_login();
    // Returns once the home page is logged in, by the saved cookies or by a manual login.
    bool to_home();
    // Lets the operator log in within 30 s, then saves the cookies and trusts them for the platform's days.
    void login_auth(qint64 account_id);
    // Uploads the video and cover, applies the first upload template and types the title over it; the
    // category and tags come from the template, not from the arguments. True when every step ran.
    bool publish_video(const QString& video_path, const QString& title, const QString& image_path,
                       const QString& catename, const QStringList& tags);

    const PlatformInfo& platform;
    const QString home_url;
    const QString cookie_filepath;
    const AccountRecord account;

  private:
    void upload_cover(const QString& image_path);
    void apply_first_template();
};

}  // namespace platforms
