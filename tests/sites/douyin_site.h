#pragma once

#include <map>
#include <string>
#include <utility>

#include "recording_site.h"

namespace sites {

// Douyin and the playback host: share links /s/<code> redirect to /share/video/<item>/?region=CN, the item
// interface /web/api/v2/aweme/iteminfo/ describes items, and /hotsoon/item/video/_playback/ plays a video id
// (the bytes "video <vid>").
class DouyinSite : public RecordingSite {
  public:
    DouyinSite();

    void set_share(const std::string& code, const std::string& item_id);
    void set_item(const std::string& item_id, const std::string& desc, const std::string& vid);

  private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> shares_;
    std::map<std::string, std::pair<std::string, std::string>> items_;
};

}  // namespace sites
