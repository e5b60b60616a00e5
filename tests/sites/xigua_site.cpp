/*
 * Answers feed and video page requests from two maps that the setters fill, with generated replies
 * for keys not in them. One mutex guards the maps and the endless count, since the server runs
 * handlers on its own threads while a test may still be changing them.
 */
#include "xigua_site.h"

#include <cstdlib>

namespace sites {

namespace {

// Videos newest first below the cursor's time; each id is its time, so every page holds new ones. Kept
// short, so 50,000 of them still fit the 8 MB a reply may have.
std::string endless_page(const std::string& cursor, int videos) {
    // Cursor "0" starts at the top: three videos get ids 9999998, 9999997 and 9999996. Passing
    // 9999996 back as the cursor then starts the next page at 9999995, so no id repeats.
    long long below = cursor == "0" ? 9999999LL : std::atoll(cursor.c_str());
    std::string page = R"({"message":"success","data":[)";
    // An entry with three seven-digit ids takes about 160 bytes, so 170 each spares regrowth.
    page.reserve(static_cast<std::size_t>(videos) * 170);
    for (int i = 0; i < videos; ++i) {
        const std::string id = std::to_string(--below);
        if (i) page += ',';
        page += R"({"group_id":)";
        page += id;
        page += R"(,"title":"t","behot_time":)";
        page += id;
        page += R"(,"middle_image":{"url":"u"},"video_detail_info":{"video_id":"v)";
        page += id;
        page += R"("},"publish_time":1,"video_duration":61})";
    }
    return page + "]}";
}

}  // namespace

XiguaSite::XiguaSite() {
    server().Get("/video/app/user/home/", [this](const httplib::Request& request,
                                                 httplib::Response& response) {
        const std::string cursor = request.get_param_value("max_behot_time");
        // Held until the reply is set, because page points into the map.
        std::lock_guard guard(lock_);
        const auto page = feed_.find(cursor);
        // A page set for this cursor wins over the endless feed.
        if (page == feed_.end() && endless_ > 0)
            response.set_content(endless_page(cursor, endless_), "application/json");
        else
            response.set_content(page == feed_.end() ? R"({"message":"success","data":[]})" : page->second,
                                 "application/json");
    });
    // The pattern allows no further slash, so it cannot match the feed's path.
    server().Get(R"(/video/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string item = request.matches[1];
        std::lock_guard guard(lock_);
        const auto page = pages_.find(item);
        response.set_content(page != pages_.end()
                                 ? page->second
                                 : "<html><script>var d={\"video_id\":\"v" + item +
                                       "\",\"x\":1};</script><body><h1>视频" + item + "</h1></body></html>",
                             "text/html; charset=utf-8");
    });
}

void XiguaSite::set_feed_page(const std::string& cursor, const std::string& reply) {
    std::lock_guard guard(lock_);
    feed_[cursor] = reply;
}

void XiguaSite::set_endless_feed(int videos_per_page) {
    std::lock_guard guard(lock_);
    endless_ = videos_per_page;
}

void XiguaSite::set_video_page(const std::string& item_id, const std::string& html) {
    std::lock_guard guard(lock_);
    pages_[item_id] = html;
}

}  // namespace sites
