#pragma once

#include <QString>

#include "base_driver.h"
#include "core/records.h"
#include "platform_info.h"

namespace platforms {

// Publishes video items through the Kuaishou creator back-office; cookie login with a manual fallback.
class KuaiShou : public BaseDriver {
  public:
    KuaiShou(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Opens the back-office with the saved login; true when it shows the logged-in page. No login follows.
    bool check_login();
    // Returns once the home page is logged in, by the saved cookies or by a manual login.
    bool to_home();
    // Lets the operator log in within 60 s, then saves the cookies and trusts them for the platform's days.
    void login_auth(qint64 account_id);
    // Uploads the video, puts the title in the description and picks the category whose text matches
    // exactly (none when nothing matches); true when every step ran.
    bool publish_video(const VideoItem& item, const QString& catename);

    const PlatformInfo& platform;
    const QString home_url;
    const QString cookie_filepath;
    const AccountRecord account;
};

}  // namespace platforms
