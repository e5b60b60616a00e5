#pragma once

#include <atomic>

#include "stand_in_site.h"

namespace sites {

// The Toutiao creator back-office: home and login page, and the video upload form. A submission records
// title, abstract, original ("原创"/"转载"), the uploaded video and cover names and the confirmations
// clicked.
class ToutiaoSite : public StandInSite {
  public:
    static constexpr const char* kTag = "toutiao";

    ToutiaoSite();

    // How many of the cover dialog's confirmations (crop, confirm, edit dialog) the page asks for, 0 to 3.
    void set_cover_confirmations(int count) { cover_confirmations_ = count; }
    // The upload form opens a JavaScript alert when it loads.
    void set_alert_on_upload_form(bool alert) { alert_on_upload_form_ = alert; }
    // The first submit only opens the resolution dialog; cancelling it and submitting again publishes.
    void set_resolution_dialog(bool shown) { resolution_dialog_ = shown; }

  private:
    std::string home(const httplib::Request& request) const;
    std::string upload_form(const httplib::Request& request) const;

    std::atomic<int> cover_confirmations_{3};
    std::atomic<bool> alert_on_upload_form_{false};
    std::atomic<bool> resolution_dialog_{false};
};

}  // namespace sites
