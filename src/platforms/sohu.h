#pragma once

#include <QString>
#include <QStringList>

#include "base_driver.h"
#include "core/records.h"
#include "platform_info.h"

namespace platforms {

// Publishes video items through the Sohu creator back-office; cookie login with a manual fallback.
class Sohu : public BaseDriver {
  public:
    Sohu(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Opens the back-office with the saved login; true when it shows the logged-in page. No login follows.
    bool check_login();
    // Returns once the home page is logged in, by the saved cookies or by a manual login.
    bool to_home();
    // Lets the operator log in within 60 s, saves the cookies and trusts them for the platform's login days.
    void login_auth(qint64 account_id);
    // Fills title, description, cover and categories and publishes; true when every step ran. The tags are
    // not entered on this platform.
    bool publish_video(const QString& video_path, const QString& title, const QString& description,
                       const QString& image_path, const QString& catename, const QString& sub_catename,
                       const QStringList& tags);

    const PlatformInfo& platform;
    const QString home_url;
    const QString cookie_filepath;
    const AccountRecord account;

  private:
    void choose_cover(const QString& image_path);
    void choose_in_dropdown(int dropdown, const QString& text);
};

}  // namespace platforms
