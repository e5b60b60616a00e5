#pragma once

#include <atomic>

#include "stand_in_site.h"

namespace sites {

// The Eastday back-office: the root is the home page when logged in and the login form otherwise; the
// stand-in "operator" types the captcha and sends the form once the program's prompt shows. The video form
// records one submission: title, description, tags, cover mode and crop, categories clicked, whether the
// message box was confirmed, whether a page script was made to run (injected), video and cover names.
class EastdaySite : public StandInSite {
  public:
    static constexpr const char* kTag = "eastday";

    EastdaySite();

    // Sending asks for confirmation in a message box first.
    void set_message_box(bool shown) { message_box_ = shown; }

  private:
    std::string root(const httplib::Request& request) const;
    std::string video_form(const httplib::Request& request) const;

    std::atomic<bool> message_box_{true};
};

}  // namespace sites
