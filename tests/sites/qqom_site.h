#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "stand_in_site.h"

namespace sites {

// The Tencent OM back-office: home and login page at the root, and the video form. Saving the draft and
// publishing are each recorded as a submission: action ("draft"/"publish"), description, sub-category
// clicked, tags, video and cover names.
class QqomSite : public StandInSite {
  public:
    static constexpr const char* kTag = "qq_om";

    QqomSite();

    // The entries of the sub-category list, in page order.
    void set_sub_categories(std::vector<std::string> entries);
    // Without the publish button the form can only be saved as a draft.
    void set_publish_button(bool shown) { publish_button_ = shown; }

  private:
    std::string home(const httplib::Request& request) const;
    std::string video_form(const httplib::Request& request) const;

    mutable std::mutex entries_lock_;
    std::vector<std::string> sub_categories_ = {"体育", "娱乐"};
    std::atomic<bool> publish_button_{true};
};

}  // namespace sites
