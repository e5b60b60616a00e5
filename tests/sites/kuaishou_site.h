#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "stand_in_site.h"

namespace sites {

// The Kuaishou creator back-office: home and login page, and the video upload form with its category
// drop-down. A submission records the description, the uploaded video, the text of the category entry
// clicked (null when none) and whether any script other than the page's own set window.injected.
class KuaiShouSite : public StandInSite {
  public:
    static constexpr const char* kTag = "kuaishou";

    KuaiShouSite();

    // The drop-down's entries, shown exactly as given (blanks kept).
    void set_categories(std::vector<std::string> categories);

  private:
    std::string home(const httplib::Request& request) const;
    std::string upload_form(const httplib::Request& request) const;

    mutable std::mutex categories_lock_;
    std::vector<std::string> categories_ = {"美食", "游戏", "生活"};
};

}  // namespace sites
