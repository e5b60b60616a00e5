/*
 * Plays back replies that a test stored beforehand: listing pages by number and video pages by
 * name. Requests are handled on server threads while the test may still add pages, so both maps
 * are used only under the one lock.
 */
#include "haokan_site.h"

namespace sites {

namespace {

// The page number inside the doubly encoded body ("...%26_skip%3D2%26...").
int page_of(const std::string& body) {
    // The body is searched without decoding. For "_skip%3D2%26" atoi starts at the 2 and stops at
    // the percent sign, giving 2; a body without the marker gives -1.
    const std::string marker = "_skip%3D";
    const auto at = body.find(marker);
    return at == std::string::npos ? -1 : std::atoi(body.c_str() + at + marker.size());
}

}  // namespace

HaokanSite::HaokanSite() {
    server().Post("/haokan/api", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        std::lock_guard guard(lock_);
        // A number with no stored page, normally including -1, falls back to an empty result with
        // has_more 0.
        const auto page = listing_.find(page_of(request.body));
        response.set_content(page != listing_.end()
                                 ? page->second
                                 : R"({"baijia/listall":{"data":{"has_more":0,"results":[]}}})",
                             "application/json");
    });
    // The pattern takes exactly one path segment, so a name containing a slash does not match.
    server().Get(R"(/v/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock_);
        const auto page = pages_.find(request.matches[1]);
        if (page == pages_.end()) {
            response.status = 404;
            return;
        }
        response.set_content(page->second, "text/html; charset=utf-8");
    });
}

void HaokanSite::set_listing_page(int page, const std::string& reply) {
    std::lock_guard guard(lock_);
    listing_[page] = reply;
}

void HaokanSite::set_video_page(const std::string& name, const std::string& html) {
    std::lock_guard guard(lock_);
    pages_[name] = html;
}

}  // namespace sites
