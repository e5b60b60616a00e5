#pragma once

#include <QString>

#include "platforms/publish_result.h"
#include "publisher_page.h"

namespace platforms {

// Publishes video items through the Qutoutiao back-office; cookie login with a password fallback that is
// submitted and trusted without a check. Logins set no expiry.
class QuToutiao : public PublisherPage {
  public:
    QuToutiao(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Submits the user name and password and saves whatever cookies the page then has.
    void password_login();
    // Uploads the video, fills title (first 28 characters), description, category, tags and cover and
    // publishes. Published when a confirmation step found its button, unconfirmed when neither did.
    PublishResult publish_video(const VideoItem& item, const QString& catename, const QString& sub_catename);

  private:
    void log_in() override;
    void fill_texts(const VideoItem& item);
    void enter_tags(const QStringList& tags);
    void choose_cover(const QString& image_path);
    // True when the page asked for a confirmation and got it.
    bool publish();
    void choose_category(const QString& catename, const QString& sub_catename);
};

}  // namespace platforms
