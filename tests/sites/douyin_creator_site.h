#pragma once

#include <atomic>

#include "stand_in_site.h"

namespace sites {

// The Douyin creator back-office: its upload page is also home and login page. A submission records the
// title, the uploaded video, whether the upload had finished when publish was clicked and whether the title
// was typed while the video was still uploading.
class DouYinCreatorSite : public StandInSite {
  public:
    static constexpr const char* kTag = "douyin";

    DouYinCreatorSite();

    // How long the page takes, after the file arrived, to show the upload as finished when no title is
    // typed meanwhile; a title typed while it uploads finishes it 200 ms later, however busy the machine.
    void set_upload_delay_ms(int delay) { upload_delay_ms_ = delay; }

  private:
    std::string upload_page(const httplib::Request& request) const;

    std::atomic<int> upload_delay_ms_{0};
};

}  // namespace sites
