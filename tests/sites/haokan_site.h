#pragma once

#include <map>
#include <string>

#include "recording_site.h"

namespace sites {

// Haokan: the listing interface (POST /haokan/api, one reply per page number of the body) and video pages
// at /v/<name>.
class HaokanSite : public RecordingSite {
  public:
    HaokanSite();

    // The listing reply for a page; an unknown page gets an empty last page.
    void set_listing_page(int page, const std::string& reply);
    void set_video_page(const std::string& name, const std::string& html);

  private:
    mutable std::mutex lock_;
    std::map<int, std::string> listing_;
    std::map<std::string, std::string> pages_;
};

}  // namespace sites
