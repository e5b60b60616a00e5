#pragma once

#include <atomic>

#include "stand_in_site.h"

namespace sites {

// The Yidian back-office, one page at the root that shows its views by address fragment: "#/Home" and the
// video editor "#/Writing/videoEditor" when logged in, the login link and form otherwise. The editor records
// one submission: action ("publish"/"draft"), title, category clicked, tags, cover tab, video and cover
// names.
class YidianSite : public StandInSite {
  public:
    static constexpr const char* kTag = "yidian";

    YidianSite();

    // Without it publishing never reaches its last confirmation, so only a draft can be saved.
    void set_final_confirmation(bool shown) { final_confirmation_ = shown; }

  private:
    std::string root(const httplib::Request& request) const;

    std::atomic<bool> final_confirmation_{true};
};

}  // namespace sites
