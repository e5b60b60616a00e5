#pragma once

#include <QString>
#include <QStringList>

#include "platforms/publish_result.h"
#include "publisher_page.h"

namespace platforms {

// Publishes video items through the Yidian back-office; cookie login with a password fallback that is
// submitted and trusted without a check. Logins set no expiry.
class YiDian : public PublisherPage {
  public:
    YiDian(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Submits the user name and password and saves whatever cookies the page then has.
    void password_login();
    // Uploads the video, fills title (first 28 characters), category, cover and tags and publishes, or saves
    // a draft when publishing fails; says which of the two happened.
    PublishResult publish_video(const QString& video_path, const QString& title, const QString& image_path,
                                const QString& catename, const QStringList& tags);

  private:
    void log_in() override;
    void choose_category(const QString& catename);
    void choose_cover(const QString& image_path);
    void enter_tags(const QStringList& tags);
    PublishResult publish_or_save_draft();
};

}  // namespace platforms
