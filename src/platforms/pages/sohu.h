#pragma once

#include <QString>
#include <QStringList>

#include "publisher_page.h"

namespace platforms {

// Publishes video items through the Sohu creator back-office; cookie login with a manual fallback.
class Sohu : public PublisherPage {
  public:
    Sohu(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account);

    // Lets the operator log in within 60 s, saves the cookies and trusts them for the platform's login days.
    void login_auth(qint64 account_id);
    // Fills title, description, cover and categories and publishes; true when every step ran. The tags are
    // not entered on this platform.
    bool publish_video(const QString& video_path, const QString& title, const QString& description,
                       const QString& image_path, const QString& catename, const QString& sub_catename,
                       const QStringList& tags);

  private:
    void log_in() override;
    void choose_cover(const QString& image_path);
    void choose_in_dropdown(int dropdown, const QString& text);
};

}  // namespace platforms
