#pragma once

#include <atomic>

#include "stand_in_site.h"

namespace sites {

// The Bilibili member back-office. Logged out, its upload page is the login form and its home page sends the
// browser to a passport page where no login can be made. The upload form has a feature guide overlay that
// covers the page until removed, an optional cover dialog and an upload template list; applying a template
// sets the form's category and tags and empties the title. A submission records the title, the uploaded
// video and cover, the template applied, its category and whether the guide was gone.
class BilibiliSite : public StandInSite {
  public:
    static constexpr const char* kTag = "bilibili";

    BilibiliSite();

    void set_feature_guide(bool shown) { feature_guide_ = shown; }
    void set_cover_dialog(bool shown) { cover_dialog_ = shown; }
    // Number of entries in the template list (0 leaves it empty).
    void set_templates(int count) { templates_ = count; }

  private:
    std::string upload_form(const httplib::Request& request) const;

    std::atomic<bool> feature_guide_{true};
    std::atomic<bool> cover_dialog_{true};
    std::atomic<int> templates_{2};
};

}  // namespace sites
