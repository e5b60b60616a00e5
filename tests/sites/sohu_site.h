#pragma once

#include <atomic>

#include "stand_in_site.h"

namespace sites {

// The Sohu creator back-office: home and login page, and the video form. Publishing records one submission:
// title, description, categories and sub-categories clicked (each a list), tags typed into the tag box,
// whether a page script was made to run (injected), video and cover names.
class SohuSite : public StandInSite {
  public:
    static constexpr const char* kTag = "sohu";

    SohuSite();

    // The form opens a JavaScript alert when it loads.
    void set_alert_on_form(bool alert) { alert_on_form_ = alert; }

  private:
    std::string home(const httplib::Request& request) const;
    std::string video_form(const httplib::Request& request) const;

    std::atomic<bool> alert_on_form_{false};
};

}  // namespace sites
