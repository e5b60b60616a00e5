#pragma once

#include <QString>

#include "publisher_page.h"

namespace platforms {

// Publishes video items through the Toutiao creator back-office; cookie login with a manual fallback.
class Toutiao : public PublisherPage {
  public:
    Toutiao(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Lets the operator log in within 60 s, then saves the cookies and trusts them for the platform's days.
    void login_auth(qint64 account_id);
    // Fills and submits the upload form; true when every step ran.
    bool publish_video(const VideoItem& item);

  private:
    void log_in() override;
    void replace_text(const QString& locator, const QString& text);
    void fill_texts(const VideoItem& item);
    void choose_cover(const VideoItem& item);
    void confirm_cover();
    void choose_original(const VideoItem& item);
    void submit();
};

}  // namespace platforms
