#pragma once

#include <atomic>

#include "stand_in_site.h"

namespace sites {

// The Qutoutiao back-office: home, login form and the video form. Publishing (its "确认发布" button) records
// one submission: title, description, entries clicked as "heading/entry", tags, cover tab and crop, whether
// the third handle button was clicked, video and cover names.
class QutoutiaoSite : public StandInSite {
  public:
    static constexpr const char* kTag = "qutoutiao";

    QutoutiaoSite();

    // The form may come without its description box or its third handle button.
    void set_description_box(bool shown) { description_box_ = shown; }
    void set_third_handle_button(bool shown) { third_handle_button_ = shown; }
    // Without its confirmation button the form never says whether the post went out, and records nothing.
    void set_confirm_button(bool shown) { confirm_button_ = shown; }

  private:
    std::string home(const httplib::Request& request) const;
    std::string video_form(const httplib::Request& request) const;

    std::atomic<bool> description_box_{true};
    std::atomic<bool> third_handle_button_{true};
    std::atomic<bool> confirm_button_{true};
};

}  // namespace sites
