#pragma once

#include <QString>

#include "publisher_page.h"

namespace platforms {

// Publishes video items through the Douyin creator back-office; cookie login with a manual fallback.
class DouYin : public PublisherPage {
  public:
    DouYin(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Lets the operator log in within 60 s, then saves the cookies and trusts them for the platform's days.
    void login_auth(qint64 account_id);
    // Uploads the video and types its title; true when every step ran.
    bool publish_video(const VideoItem& item);

  private:
    void log_in() override;
};

}  // namespace platforms
