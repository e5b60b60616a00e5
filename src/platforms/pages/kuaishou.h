#pragma once

#include <QString>

#include "publisher_page.h"

namespace platforms {

// Publishes video items through the Kuaishou creator back-office; cookie login with a manual fallback.
class KuaiShou : public PublisherPage {
  public:
    KuaiShou(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Lets the operator log in within 60 s, then saves the cookies and trusts them for the platform's days.
    void login_auth(qint64 account_id);
    // Uploads the video, puts the title in the description and picks the category whose text matches
    // exactly (none when nothing matches); true when every step ran.
    bool publish_video(const VideoItem& item, const QString& catename);

  private:
    void log_in() override;
};

}  // namespace platforms
