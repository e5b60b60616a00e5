#pragma once

#include <atomic>
#include <string>

#include "stand_in_site.h"

namespace sites {

// Weibo: the home page and the post page "/home"; its login is on the Sina login site (SinaLoginSite).
// Posting records one submission: the post text, the video title, video name and whether the notice layer
// was closed.
class WeiboSite : public StandInSite {
  public:
    static constexpr const char* kTag = "weibo";

    WeiboSite();

    // After the video layer closes, a notice layer asks to be acknowledged.
    void set_notice_layer(bool shown) { notice_layer_ = shown; }

  private:
    std::string home(const httplib::Request& request) const;
    std::string post_page(const httplib::Request& request) const;

    std::atomic<bool> notice_layer_{false};
};

}  // namespace sites
