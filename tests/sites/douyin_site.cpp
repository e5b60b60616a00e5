/*
 * Imitates the chain from a Douyin share link to a video file. A short code redirects to an
 * address holding the item id, the item lookup gives the description and vid, and the playback
 * address returns bytes for that vid. Tests fill the two maps, which the handlers read under the
 * same lock.
 */
#include "douyin_site.h"

#include <nlohmann/json.hpp>

namespace sites {

DouyinSite::DouyinSite() {
    server().Get(R"(/s/([^/]+)/?)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock_);
        const auto share = shares_.find(request.matches[1]);
        if (share == shares_.end()) {
            response.status = 404;
            return;
        }
        // The item id is the path segment after /share/video/, followed by a query that a client
        // has to leave out when extracting it.
        response.set_redirect(base().toStdString() + "/share/video/" + share->second + "/?region=CN&mid=7");
    });
    server().Get("/web/api/v2/aweme/iteminfo/",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     std::lock_guard guard(lock_);
                     // An unknown item is answered normally with an empty item_list, not with an
                     // error status, unlike an unknown share code.
                     nlohmann::json reply{{"item_list", nlohmann::json::array()}};
                     const auto item = items_.find(request.get_param_value("item_ids"));
                     if (item != items_.end())
                         reply["item_list"].push_back(
                             {{"desc", item->second.first}, {"video", {{"vid", item->second.second}}}});
                     response.set_content(reply.dump(), "application/json");
                 });
    server().Get("/hotsoon/item/video/_playback/",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     // Any id is answered without a lookup: video_id v1 gives the text "video v1",
                     // which shows the id that was requested.
                     response.set_content("video " + request.get_param_value("video_id"), "video/mp4");
                 });
}

void DouyinSite::set_share(const std::string& code, const std::string& item_id) {
    std::lock_guard guard(lock_);
    shares_[code] = item_id;
}

void DouyinSite::set_item(const std::string& item_id, const std::string& desc, const std::string& vid) {
    std::lock_guard guard(lock_);
    items_[item_id] = {desc, vid};
}

}  // namespace sites
