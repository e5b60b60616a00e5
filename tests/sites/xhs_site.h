#pragma once

#include "stand_in_site.h"

namespace sites {

// The Xiaohongshu creator back-office: its post page is also home and login page. A submission records the
// title, the description and the uploaded video.
class XhsSite : public StandInSite {
  public:
    static constexpr const char* kTag = "xhs";

    XhsSite();

  private:
    std::string post_page(const httplib::Request& request) const;
};

}  // namespace sites
