#pragma once

#include <map>
#include <string>

#include "recording_site.h"

namespace sites {

// Xigua: the author feed at /video/app/user/home/ (one reply per cursor) and the mobile video pages at
// /video/<item id>.
class XiguaSite : public RecordingSite {
  public:
    XiguaSite();

    // The feed's reply to the cursor; an unknown cursor gets a successful empty page.
    void set_feed_page(const std::string& cursor, const std::string& reply);
    // From now on an unknown cursor gets a page of this many titled videos, each page continuing the last:
    // an author whose listing never ends.
    void set_endless_feed(int videos_per_page);
    // The page of an item; an unknown item gets a page with video id "v<item>" and the heading "视频<item>".
    void set_video_page(const std::string& item_id, const std::string& html);

  private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> feed_;
    std::map<std::string, std::string> pages_;
    int endless_ = 0;
};

}  // namespace sites
