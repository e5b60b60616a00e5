/*
 * Imitates the Dayu content interface, its video page and the media files, so a lookup can be
 * followed from listing to bytes. Author listings come from replies stored by the test, while
 * content, player and media answers are computed from the id in the request. The stored pages are
 * shared between the test and the server's handlers under one lock.
 */
#include "dayu_site.h"

#include <nlohmann/json.hpp>

namespace sites {

namespace {

// The kind in the title shows which route answered: id 7 gives "aid标题7" from the origin route and
// "cid标题7" from the plain one.
std::string content_reply(const std::string& id, const std::string& kind) {
    return nlohmann::json{
        {"data", {{"content_id", id}, {"title", kind + "标题" + id}, {"cover_url", "//img/" + id}}}}
        .dump();
}

}  // namespace

DayuSite::DayuSite() {
    server().Get(R"(/contents/author/([^/]+))",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     // A missing or non-numeric _page becomes 0. The author id in the path is not
                     // looked at, so every author gets the same pages.
                     const int page = std::atoi(request.get_param_value("_page").c_str());
                     std::lock_guard guard(lock_);
                     // Checked before the stored replies, so a page that has both a reply and a
                     // failure answers 500.
                     if (failing_pages_.count(page)) {
                         response.status = 500;
                         response.set_content("busy", "text/plain");
                         return;
                     }
                     const auto reply = author_pages_.find(page);
                     response.set_content(reply == author_pages_.end() ? R"({"data":[]})" : reply->second,
                                          "application/json");
                 });
    server().Get(R"(/contents/origin/([^/]+))",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     response.set_content(content_reply(request.matches[1], "aid"), "application/json");
                 });
    // One path segment only, so this pattern can't catch the author and origin addresses, which
    // have two.
    server().Get(R"(/contents/([^/]+))",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     response.set_content(content_reply(request.matches[1], "cid"), "application/json");
                 });
    server().Get("/video.html", [this](const httplib::Request& request, httplib::Response& response) {
        // The missing player keeps its class on a plain div, so code must look for the video
        // element or its src to notice. With wm_cid 7 the source is /media/7.mp4, which the next
        // route serves.
        const std::string player = player_missing_
                                       ? "<div class=\"video-player\"></div>"
                                       : "<video class=\"video-player\" src=\"/media/" +
                                             request.get_param_value("wm_cid") + ".mp4\"></video>";
        response.set_content("<html><body>" + player + "</body></html>", "text/html; charset=utf-8");
    });
    server().Get(R"(/media/([^/]+)\.mp4)",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     response.set_content(media_bytes(request.matches[1]), "video/mp4");
                 });
}

void DayuSite::set_author_page(int page, const std::string& reply) {
    std::lock_guard guard(lock_);
    // A second call for the same page replaces the reply. The text is sent as given, without a
    // check that it is JSON.
    author_pages_[page] = reply;
}

void DayuSite::fail_author_page(int page) {
    std::lock_guard guard(lock_);
    failing_pages_.insert(page);
}

}  // namespace sites
