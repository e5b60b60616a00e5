#pragma once

#include <QString>
#include <functional>

#include "platforms/base_driver.h"
#include "platforms/platform_info.h"
#include "store/records.h"

namespace platforms {

// What every platform's page script starts from: the platform, the account, its cookie file and its
// back-office home. Reaching home is the saved login, else the platform's own way of logging in.
class PublisherPage : public BaseDriver {
  public:
    // How the home page shows that the saved login holds.
    struct SavedLogin {
        QString logged_in_marker;
        Reload reload = Reload::Refresh;
        double settle = 0;
    };

    PublisherPage(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account,
                  QString home_url, SavedLogin saved_login);
    virtual ~PublisherPage() = default;

    // Opens the back-office with the saved login; true when it shows the logged-in page. No login follows.
    bool check_login();
    // Returns once the home page is logged in, by the saved cookies or by the platform's own login.
    void to_home();

    const PlatformInfo& platform;
    const QString home_url;
    const QString cookie_filepath;
    // Its password is typed into a login form only; never printed, logged or shown.
    const AccountRecord account;

  protected:
    // The platform's login once the saved one is gone: by hand, or with the stored user name and password.
    virtual void log_in() = 0;
    // Runs a step the page shows only sometimes; when it is missing, its error is one console line and the
    // script goes on.
    void reported_step(const std::function<void()>& step);

  private:
    const SavedLogin saved_login_;
};

}  // namespace platforms
