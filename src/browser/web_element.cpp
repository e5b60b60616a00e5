/*
 * Sends the commands for one page element through the wire client of the driver that found it.
 * Nothing about the element is cached, so its text and visibility are asked of the browser on each
 * call.
 */
#include "web_element.h"

#include "wire_client.h"

namespace browser {

// Only the address of wire is kept; the client stays owned elsewhere and must outlive the element.
WebElement::WebElement(WireClient& wire, std::string session_path, std::string id)
    : wire_(&wire), session_path_(std::move(session_path)), id_(std::move(id)) {}

std::string WebElement::path(const char* command) const {
    // Session "/session/s1", id "e7" and "click" give "/session/s1/element/e7/click".
    return session_path_ + "/element/" + id_ + "/" + command;
}

void WebElement::click() {
    wire_->post(path("click"));
}

void WebElement::clear() {
    wire_->post(path("clear"));
}

void WebElement::send_keys(const QString& text) {
    wire_->post(path("value"), {{"text", text.toStdString()}});
}

bool WebElement::is_displayed() {
    return wire_->get(path("displayed")).get<bool>();
}

QString WebElement::text() {
    return QString::fromStdString(wire_->get(path("text")).get<std::string>());
}

}  // namespace browser
