#include "xigua_site.h"

namespace sites {

XiguaSite::XiguaSite() {
    server().Get(
        "/video/app/user/home/", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(lock_);
            const auto page = feed_.find(request.get_param_value("max_behot_time"));
            response.set_content(page == feed_.end() ? R"({"message":"success","data":[]})" : page->second,
                                 "application/json");
        });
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

void XiguaSite::set_video_page(const std::string& item_id, const std::string& html) {
    std::lock_guard guard(lock_);
    pages_[item_id] = html;
}

}  // namespace sites
