#pragma once

#include <QString>

#include "base_driver.h"
#include "core/records.h"
#include "platform_info.h"
#include "publish_result.h"

namespace platforms {

// Publishes video items through the Qutoutiao back-office; cookie login with a password fallback that is
// submitted and trusted without a check. Logins set no expiry.
class QuToutiao : public BaseDriver {
  public:
    QuToutiao(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Opens the back-office with the saved login; true when it shows the logged-in page. No login follows.
    bool check_login();
    // Returns once the home page is logged in by the saved cookies, or once the password login was submitted.
    void to_home();
    // Submits the user name and password and saves whatever cookies the page then has.
    void password_login();
    // Uploads the video, fills title (first 28 characters), description, category, tags and cover and
    // publishes. Published when a confirmation step found its button, unconfirmed when neither did.
    PublishResult publish_video(const VideoItem& item, const QString& catename, const QString& sub_catename);

    const PlatformInfo& platform;
    const QString home_url;
    const QString cookie_filepath;
    const QString username;

  private:
    void fill_texts(const VideoItem& item);
    void enter_tags(const QStringList& tags);
    void choose_cover(const QString& image_path);
    // True when the page asked for a confirmation and got it.
    bool publish();
    void choose_category(const QString& catename, const QString& sub_catename);

    // Typed into the login form only; never printed, logged or shown.
    const QString password;
};

}  // namespace platforms
