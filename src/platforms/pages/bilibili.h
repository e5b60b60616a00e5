#pragma once

#include <QString>
#include <QStringList>

#include "publisher_page.h"

namespace platforms {

// Publishes videos through the Bilibili member back-office; cookie login with a manual fallback.
class Bilibili : public PublisherPage {
  public:
    Bilibili(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Lets the operator log in within 30 s, then saves the cookies and trusts them for the platform's days.
    void login_auth(qint64 account_id);
    // Uploads the video and cover, applies the first upload template and types the title over it; the
    // category and tags come from the template, not from the arguments. True when every step ran.
    bool publish_video(const QString& video_path, const QString& title, const QString& image_path,
                       const QString& catename, const QStringList& tags);

  private:
    void log_in() override;
    void upload_cover(const QString& image_path);
    void apply_first_template();
};

}  // namespace platforms
