#pragma once

#include <QString>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace sites {

// One request as it reached a stand-in site.
struct Seen {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::string body;
    std::string user_agent;
    std::string content_type;
    std::string range;
};

// A loopback stand-in of an outside site that remembers every request it answered.
class RecordingSite {
  public:
    RecordingSite();
    virtual ~RecordingSite() = default;
    RecordingSite(const RecordingSite&) = delete;
    RecordingSite& operator=(const RecordingSite&) = delete;

    void start() { server_.start(); }
    QString base() const { return server_.base(); }
    std::vector<Seen> seen() const;
    // Requests whose path starts with the prefix, in arrival order.
    std::vector<Seen> seen_at(const std::string& prefix) const;

  protected:
    httplib::Server& server() { return server_.server(); }
    // GET and HEAD requests are recorded before routing, POST handlers call this themselves; a site that sets
    // its own pre-routing handler records every request itself.
    void record(const httplib::Request& request);

  private:
    test_support::LoopbackServer server_;
    mutable std::mutex lock_;
    std::vector<Seen> seen_;
};

}  // namespace sites
