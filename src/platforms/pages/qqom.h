#pragma once

#include <QString>

#include "publisher_page.h"

namespace platforms {

// Publishes video items through the Tencent OM back-office; cookie login with a manual fallback.
class QQOM : public PublisherPage {
  public:
    QQOM(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Lets the operator log in within 60 s, saves the cookies and trusts them for the platform's login days.
    void login_auth(qint64 account_id);
    // Uploads, describes, tags and covers the video, saves a draft and publishes it; true when every step
    // ran. Of the two category texts only the sub-category is chosen on this platform.
    bool publish_video(const VideoItem& item, const QString& catename, const QString& sub_catename);

  private:
    void log_in() override;
    void choose_sub_category(const QString& sub_catename);
    void enter_tags(const QStringList& tags);
};

}  // namespace platforms
