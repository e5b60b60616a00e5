#pragma once

#include <QString>

#include "publisher_page.h"

namespace platforms {

// Publishes video items through the iQIYI creator back-office; cookie login with a manual fallback.
class Iqiyi : public PublisherPage {
  public:
    // The page's category step runs on jQuery 3.3.1 from a CDN, checked by this Subresource Integrity digest.
    static constexpr const char* jquery_path = "/jquery/3.3.1/jquery.min.js";
    static constexpr const char* jquery_integrity =
        "sha384-tsQFqpEReu7ZLhBV2VZlAu7zcOV+rXbYlF2cqB8txI/8aZajjp4Bqd+V6D5IgvKT";

    Iqiyi(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Lets the operator log in within 60 s, then saves the cookies and trusts them for the platform's days.
    void login_auth(qint64 account_id);
    // Fills title, description, cover frame, category, tags and the original choice, then publishes; the
    // sub-category is not entered. True when every step ran.
    bool publish_video(const VideoItem& item, const QString& catename, const QString& sub_catename);

  private:
    void log_in() override;
    void load_jquery();
    void choose_cover();
    void enter_tags(const QStringList& tags);
};

}  // namespace platforms
