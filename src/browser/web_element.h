#pragma once

#include <QString>
#include <string>

#include "json.h"

namespace browser {

class WireClient;

// One element of the current page, as chromedriver knows it. Valid while its page and session live.
class WebElement {
  public:
    // The W3C key under which element references travel.
    static constexpr const char* kReferenceKey = "element-6066-11e4-a52e-4f735466cecf";

    WebElement(WireClient& wire, std::string session_path, std::string id);

    void click();
    void clear();
    // Types the text; a local file path typed into a file input chooses that file.
    void send_keys(const QString& text);
    bool is_displayed();
    QString text();

    const std::string& id() const { return id_; }
    // The element as a script argument.
    Json reference() const { return {{kReferenceKey, id_}}; }

  private:
    std::string path(const char* command) const;

    WireClient* wire_;
    std::string session_path_;
    std::string id_;
};

}  // namespace browser
