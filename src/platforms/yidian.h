#pragma once

#include <QString>
#include <QStringList>

#include "base_driver.h"
#include "core/records.h"
#include "platform_info.h"
#include "publish_result.h"

namespace platforms {

// Publishes video items through the Yidian back-office; cookie login with a password fallback that is
// submitted and trusted without a check. Logins set no expiry.
class YiDian : public BaseDriver {
  public:
    YiDian(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Opens the back-office with the saved login; true when it shows the logged-in page. No login follows.
    bool check_login();
    // Returns once the home page is logged in by the saved cookies, or once the password login was submitted.
    void to_home();
    // Submits the user name and password and saves whatever cookies the page then has.
    void password_login();
    // Uploads the video, fills title (first 28 characters), category, cover and tags and publishes, or saves
    // a draft when publishing fails; says which of the two happened.
    PublishResult publish_video(const QString& video_path, const QString& title, const QString& image_path,
                                const QString& catename, const QStringList& tags);

    const PlatformInfo& platform;
    const QString home_url;
    const QString cookie_filepath;
    const QString username;

  private:
    void choose_category(const QString& catename);
    void choose_cover(const QString& image_path);
    void enter_tags(const QStringList& tags);
    PublishResult publish_or_save_draft();

    // Typed into the login form only; never printed, logged or shown.
    const QString password;
};

}  // namespace platforms
