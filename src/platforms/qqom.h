#pragma once

#include <QString>

#include "base_driver.h"
#include "core/records.h"
#include "platform_info.h"

namespace platforms {

// Publishes video items through the Tencent OM back-office; cookie login with a manual fallback.
class QQOM : public BaseDriver {
  public:
    QQOM(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Opens the back-office with the saved login; true when it shows the logged-in page. No login follows.
    bool check_login();
    // Returns once the home page is logged in, by the saved cookies or by a manual login.
    bool to_home();
    // Lets the operator log in within 60 s, saves the cookies and trusts them for the platform's login days.
    void login_auth(qint64 account_id);
    // Uploads, describes, tags and covers the video, saves a draft and publishes it; true when every step
    // ran. Of the two category texts only the sub-category is chosen on this platform.
    bool publish_video(const VideoItem& item, const QString& catename, const QString& sub_catename);

    const PlatformInfo& platform;
    const QString home_url;
    const QString cookie_filepath;
    const AccountRecord account;

  private:
    void choose_sub_category(const QString& sub_catename);
    void enter_tags(const QStringList& tags);
};

}  // namespace platforms
