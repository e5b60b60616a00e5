/*
 * Drives one browser session by turning calls into WebDriver commands on wire_, addressed below
 * session_path_. Both constructors go through start_session, which sets session_path_ and open_. A
 * local driver also owns its chromedriver process, while a remote one enters its session in
 * LiveBrowsers. open_ says whether this object still has a session to end: quit() and a successful
 * detach() clear it. detach() also moves wire_ away, so no command may follow it.
 */
#include "web_driver.h"

#include "chromedriver_process.h"
#include "left_open_browser.h"
#include "live_browsers.h"
#include "webdriver_error.h"
#include "wire_client.h"
#include "zip_upload_body.h"

namespace browser {

namespace {

// Whatever is not XPath becomes "link text", so a new By member needs a case of its own here.
const char* strategy(By by) {
    return by == By::XPath ? "xpath" : "link text";
}

// The shape is checked first, so a reply without the reference key becomes a WebDriverError rather
// than a JSON library exception.
std::string element_id(const Json& reference) {
    if (!reference.is_object() || !reference.contains(WebElement::kReferenceKey))
        throw WebDriverError("chromedriver gave no element reference");
    return reference[WebElement::kReferenceKey].get<std::string>();
}

}  // namespace

// process_ must stay declared before wire_ in the class: members are built in declaration order,
// and wire_ needs the running process's base_url().
WebDriver::WebDriver(const std::string& chromedriver_program, ChromeOptions options)
    : process_(std::make_unique<ChromedriverProcess>(chromedriver_program)),
      wire_(std::make_unique<WireClient>(process_->base_url())) {
    // The profile path comes from the process just started, so it can only be added here; options
    // is a copy, so the caller's object stays as it was.
    options.add_argument(QStringLiteral("--user-data-dir=") + process_->profile_path());
    start_session(options, WireClient::kDefaultTimeoutSeconds);
}

WebDriver::WebDriver(const RemoteEnd& remote, const ChromeOptions& options)
    : wire_(std::make_unique<WireClient>(remote.url)), remote_(true) {
    // The queue wait serves as the time limit of the request itself, because the reply comes only
    // once a browser has been assigned.
    start_session(options, remote.queue_wait_seconds);
    // Registered after the session exists, since session_path_ is the key by which quit() takes
    // the entry out again. If start_session throws, nothing is left in the registry.
    LiveBrowsers::add_remote({remote.url, session_path_});
}

void WebDriver::start_session(const ChromeOptions& options, long timeout_seconds) {
    const Json reply = wire_->post("/session", options.new_session_body(), timeout_seconds);
    session_path_ = "/session/" + reply.value("sessionId", std::string());
    // Without an id only the bare prefix is left; with id "ab12" the path is "/session/ab12".
    // open_ is set after this check, so a failed start never counts as an open session.
    if (session_path_ == "/session/") throw WebDriverError("the WebDriver end gave no session id");
    open_ = true;
}

WebDriver::~WebDriver() {
    quit();
}

std::string WebDriver::session(const std::string& command) const {
    return session_path_ + command;
}

void WebDriver::get(const QString& url) {
    wire_->post(session("/url"), {{"url", url.toStdString()}});
}

void WebDriver::refresh() {
    wire_->post(session("/refresh"));
}

QString WebDriver::current_url() {
    return QString::fromStdString(wire_->get(session("/url")).get<std::string>());
}

WebElement WebDriver::find_element(By by, const QString& value) {
    const Json reply =
        wire_->post(session("/element"), {{"using", strategy(by)}, {"value", value.toStdString()}});
    // The element keeps a pointer to this driver's wire client, so it must not be used after the
    // driver is gone.
    return WebElement(*wire_, session_path_, element_id(reply));
}

std::vector<WebElement> WebDriver::find_elements(By by, const QString& value) {
    const Json reply =
        wire_->post(session("/elements"), {{"using", strategy(by)}, {"value", value.toStdString()}});
    std::vector<WebElement> elements;
    // An empty reply gives an empty vector, so no match is not an error here, unlike in
    // find_element.
    for (const Json& reference : reply) elements.emplace_back(*wire_, session_path_, element_id(reference));
    return elements;
}

Json WebDriver::execute_script(const QString& script, const Json& arguments) {
    return wire_->post(session("/execute/sync"), {{"script", script.toStdString()}, {"args", arguments}});
}

Json WebDriver::get_cookies() {
    return wire_->get(session("/cookie"));
}

void WebDriver::add_cookie(const Json& cookie) {
    wire_->post(session("/cookie"), {{"cookie", cookie}});
}

void WebDriver::delete_all_cookies() {
    wire_->remove(session("/cookie"));
}

void WebDriver::dismiss_alert() {
    wire_->post(session("/alert/dismiss"));
}

QString WebDriver::upload_path(const QString& local_path) {
    if (!remote_) return local_path;
    ZipUploadBody body(local_path);
    // Passing the ZipUploadBody picks the streaming overload of post; the reply is the path of the
    // copy on the remote machine.
    return QString::fromStdString(wire_->post(session("/se/file"), body).get<std::string>());
}

void WebDriver::set_page_load_timeout(double seconds) {
    // The protocol counts in milliseconds and the cast drops the fraction: 1.5 seconds are sent as
    // 1500.
    wire_->post(session("/timeouts"), {{"pageLoad", static_cast<long long>(seconds * 1000)}});
}

void WebDriver::set_window_rect(int width, int height) {
    wire_->post(session("/window/rect"), {{"width", width}, {"height", height}});
}

WindowRect WebDriver::window_rect() {
    const Json rect = wire_->get(session("/window/rect"));
    return {rect.value("x", 0), rect.value("y", 0), rect.value("width", 0), rect.value("height", 0)};
}

QByteArray WebDriver::screenshot_png() {
    const std::string encoded = wire_->get(session("/screenshot")).get<std::string>();
    return QByteArray::fromBase64(QByteArray::fromStdString(encoded));
}

QString WebDriver::page_source() {
    return QString::fromStdString(wire_->get(session("/source")).get<std::string>());
}

bool WebDriver::session_alive() {
    try {
        // Asking for the window handles touches nothing in the page and works while a dialog is open.
        wire_->get(session("/window/handles"));
        return true;
    } catch (const InvalidSessionError&) {
        return false;
    } catch (const ConnectionError&) {
        // ReplyTimeoutError derives from ConnectionError, so an end that does not answer in time
        // counts as gone too.
        return false;
    } catch (const WebDriverError&) {
        // Other errors still came from an end that answered, so the session counts as alive. This
        // handler must stay last, because the base class would catch the two kinds above as well.
        return true;
    }
}

void WebDriver::quit() {
    if (open_) {
        // Cleared before the request, so the destructor's quit() after an explicit one does not
        // send a second DELETE.
        open_ = false;
        // Taken out before the session is ended, so that end_all_browsers() no longer finds it and
        // does not end it again.
        if (remote_) LiveBrowsers::take_remote(session_path_);
        try {
            // chromedriver closes Chrome and waits for it before it answers; only then is its group ended.
            wire_->remove(session_path_);
        } catch (const WebDriverError&) {
            // The browser is already gone; chromedriver is ended below either way.
        }
    }
    // Outside the open_ check on purpose of order: it runs whether or not the DELETE worked, and
    // does nothing when process_ is already null, as for a remote or detached browser.
    process_.reset();
}

void WebDriver::detach() {
    // For a remote browser open_ stays true, so the destructor still quits it.
    if (!open_ || remote_) return;
    open_ = false;
    // Both pointers are null after the move, and with open_ false the destructor's quit() leaves
    // the browser running.
    watch_left_open_browser(std::move(process_), std::move(wire_), session_path_);
}

}  // namespace browser
