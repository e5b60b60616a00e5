#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "stand_in_site.h"

namespace sites {

// The Sina login site, on a server of its own: the password login "/signup/signin.php", which wants
// entry=blog and sends the browser back to its r address after a login. The login form keeps typed values in
// the page source, as the real one does.
class SinaLoginSite : public StandInSite {
  public:
    SinaLoginSite();

    // Sending the login form only shows a security check that nobody passes, so the login page stays.
    void set_security_check(bool shown) { security_check_ = shown; }
    // The r query of the last login page opened.
    std::string login_return_address() const;

  private:
    std::string login_page(const httplib::Request& request);

    std::atomic<bool> security_check_{false};
    mutable std::mutex return_lock_;
    std::string return_address_;
};

}  // namespace sites
