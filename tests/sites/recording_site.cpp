#include "recording_site.h"

namespace sites {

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
