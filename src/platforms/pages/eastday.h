#pragma once

#include <QString>
#include <QStringList>

#include "publisher_page.h"

namespace platforms {

// Publishes video items through the Eastday back-office; cookie login with a password fallback whose
// captcha the operator types, so it succeeds only in a visible browser. Logins set no expiry.
class EastDay : public PublisherPage {
  public:
    EastDay(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Types the user name and password and waits 30 s for the operator to type the captcha and log in; then
    // saves the cookies.
    void password_login();
    // Uploads the video and fills title (first 28 characters), description, tags, cover and category; true
    // when every step ran.
    bool publish_video(const QString& video_path, const QString& title, const QString& description,
                       const QString& image_path, const QString& catename, const QStringList& tags);

  private:
    void log_in() override;
    void open_upload_form();
    void fill_texts(const QString& title, const QString& description);
    void enter_tags(const QStringList& tags);
    void choose_cover(const QString& image_path);
    void send();
};

}  // namespace platforms
