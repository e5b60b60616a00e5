#pragma once

#include <atomic>
#include <string>

#include "stand_in_site.h"

namespace sites {

// Weibo and the Sina login page on one server: the home page, the post page "/home" and the password login
// "/signup/signin.php", which wants entry=blog and sends the browser back to its r address after a login.
// Posting records one submission: the post text, the video title, video name and whether the notice layer
// was closed. The login form keeps typed values in the page source, as the real one does.
class WeiboSite : public StandInSite {
  public:
    static constexpr const char* kTag = "weibo";

    WeiboSite();

    // After the video layer closes, a notice layer asks to be acknowledged.
    void set_notice_layer(bool shown) { notice_layer_ = shown; }
    // Sending the login form only shows a security check that nobody passes, so the login page stays.
    void set_security_check(bool shown) { security_check_ = shown; }
    // The r query of the last login page opened.
    std::string login_return_address() const;

  private:
    std::string home(const httplib::Request& request) const;
    std::string post_page(const httplib::Request& request) const;
    std::string login_page(const httplib::Request& request);

    std::atomic<bool> notice_layer_{false};
    std::atomic<bool> security_check_{false};
    mutable std::mutex return_lock_;
    std::string return_address_;
};

}  // namespace sites
