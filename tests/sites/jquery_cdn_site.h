#pragma once

#include <QString>
#include <atomic>
#include <string>

#include "support/loopback_server.h"

namespace sites {

// The public CDN that serves jQuery 3.3.1 to other origins (with CORS, as a CDN does), from the copy of the
// release file in the test fixtures. It can serve the file changed by one comment, which a browser checking
// its integrity digest must refuse.
class JqueryCdnSite {
  public:
    JqueryCdnSite();

    void start();
    QString base() const { return server_.base(); }

    // The release file as the fixtures hold it.
    const std::string& release_file() const { return release_; }
    void set_tampered(bool tampered) { tampered_ = tampered; }
    int requests() const { return requests_; }

  private:
    test_support::LoopbackServer server_;
    std::string release_;
    std::atomic<bool> tampered_{false};
    std::atomic<int> requests_{0};
};

}  // namespace sites
