#include "recording_site.h"

namespace sites {

RecordingSite::RecordingSite() {
    // The wait for a request also covers a connection's first one: at zero a client slowed by a busy machine
    // finds its connection closed unanswered. One second keeps stopping the site quick.
    server().set_keep_alive_timeout(1);
    // The body is not read yet before routing: POST handlers record their request themselves.
    server().set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        if (request.method != "POST") record(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

std::vector<Seen> RecordingSite::seen() const {
    std::lock_guard guard(lock_);
    return seen_;
}

std::vector<Seen> RecordingSite::seen_at(const std::string& prefix) const {
    std::vector<Seen> matching;
    for (const Seen& request : seen())
        if (request.path.rfind(prefix, 0) == 0) matching.push_back(request);
    return matching;
}

void RecordingSite::record(const httplib::Request& request) {
    std::lock_guard guard(lock_);
    seen_.push_back({request.method, request.target, request.path, request.body,
                     request.get_header_value("User-Agent"), request.get_header_value("Content-Type"),
                     request.get_header_value("Range")});
}

}  // namespace sites
