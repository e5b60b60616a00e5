#pragma once

#include <memory>
#include <string>

#include "json.h"

namespace browser {

// JSON requests to one chromedriver over HTTP. Gives the reply's "value" member; a W3C error reply is thrown
// as its typed error. One object per session, used by one thread.
class WireClient {
  public:
    explicit WireClient(std::string base_url);
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    Json get(const std::string& path);
    Json post(const std::string& path, const Json& body = Json::object());
    Json remove(const std::string& path);

  private:
    Json send(const char* method, const std::string& path, const std::string* body);

    std::string base_url_;
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace browser
