#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "stand_in_site.h"

namespace sites {

// The iQIYI creator back-office: home and login page, and the video upload form. The form carries no
// jQuery of its own: its category list is driven with the jQuery the program loads from the CDN. A
// submission records title, description, video, the cover frame chosen, the category entry clicked (null
// when none), the tags and Enter presses in the tag input, the original type clicked and the answer the
// page's opening question got (false once dismissed).
class IqiyiSite : public StandInSite {
  public:
    static constexpr const char* kTag = "iqiyi";

    IqiyiSite();

    // The form asks a question (a JavaScript confirm) when it loads.
    void set_question_on_form(bool asked) { question_on_form_ = asked; }
    // How long the page takes, after the file arrived, to show the upload as finished.
    void set_upload_delay_ms(int delay) { upload_delay_ms_ = delay; }
    // The pull-down list's entries, shown exactly as given; an empty one stays empty.
    void set_categories(std::vector<std::string> categories);

  private:
    std::string home(const httplib::Request& request) const;
    std::string upload_form(const httplib::Request& request) const;

    std::atomic<bool> question_on_form_{false};
    std::atomic<int> upload_delay_ms_{0};
    mutable std::mutex categories_lock_;
    std::vector<std::string> categories_ = {"", "游戏", "生活"};
};

}  // namespace sites
