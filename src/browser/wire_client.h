#pragma once

#include <memory>
#include <string>

#include "json.h"

namespace browser {

class ZipUploadBody;

// JSON requests to one WebDriver end (a chromedriver of ours, or a remote Grid) over HTTP. Gives the reply's
// "value" member; a W3C error reply is thrown as its typed error, no reply at all as ConnectionError. One
// object per session, used by one thread.
class WireClient {
  public:
    // Longer than chromedriver's own page-load limit of 300 s, so its time-out arrives first.
    static constexpr long kDefaultTimeoutSeconds = 330;

    explicit WireClient(std::string base_url);
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    Json get(const std::string& path);
    Json post(const std::string& path, const Json& body = Json::object());
    // A POST that may take this long before ReplyTimeoutError (a new session that waits in a queue).
    Json post(const std::string& path, const Json& body, long timeout_seconds);
    // A POST whose body is produced while it is sent; no time limit while bytes keep moving.
    Json post(const std::string& path, ZipUploadBody& body);
    Json remove(const std::string& path);
    // A DELETE that gives up after this long.
    Json remove(const std::string& path, long timeout_seconds);

    const std::string& base_url() const { return base_url_; }

  private:
    struct Request;
    Json send(const Request& request);

    std::string base_url_;
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace browser
