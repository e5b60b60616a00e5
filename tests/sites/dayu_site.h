#pragma once

#include <atomic>
#include <map>
#include <set>
#include <string>

#include "recording_site.h"

namespace sites {

// UC Dayu: the content interface (/contents/author/<mid> by _page, /contents/<cid>, /contents/origin/<aid>),
// the UC video page /video.html whose player plays /media/<wm_cid>.mp4, and those media files.
class DayuSite : public RecordingSite {
  public:
    DayuSite();

    // The author listing reply for a page; an unknown page is empty.
    void set_author_page(int page, const std::string& reply);
    // The page answers 500.
    void fail_author_page(int page);
    // Pages carry no player element.
    void set_player_missing(bool missing) { player_missing_ = missing; }
    // Bytes of the video file of a content id.
    static std::string media_bytes(const std::string& content_id) { return "uc-video-" + content_id; }

  private:
    mutable std::mutex lock_;
    std::map<int, std::string> author_pages_;
    std::set<int> failing_pages_;
    std::atomic<bool> player_missing_{false};
};

}  // namespace sites
