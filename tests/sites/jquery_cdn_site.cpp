#include "jquery_cdn_site.h"

#include "support/app_dir.h"

namespace sites {

JqueryCdnSite::JqueryCdnSite()
    : release_(test_support::read_bytes(test_support::source_dir() +
                                        QStringLiteral("/tests/fixtures/jquery-3.3.1.min.js"))
                   .toStdString()) {
    server_.server().Get("/jquery/3.3.1/jquery.min.js", [this](const httplib::Request&,
                                                               httplib::Response& response) {
        ++requests_;
        response.set_header("Access-Control-Allow-Origin", "*");
        // Each page load fetches it again, so a changed file is never hidden by a cached one.
        response.set_header("Cache-Control", "no-store");
        response.set_content(tampered_ ? release_ + "\n/* changed */\n" : release_, "application/javascript");
    });
}

void JqueryCdnSite::start() {
    server_.start();
}

}  // namespace sites
