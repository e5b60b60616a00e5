#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "browser/web_driver.h"
#include "browser/web_element.h"

namespace platforms {

// What every platform publisher does with its browser: waiting and immediate lookups, cookie replay and the
// in-page message banner. The browser belongs to whoever started it.
class BaseDriver {
  public:
    // Default time limit, in seconds, of a waiting lookup.
    static constexpr double element_timeout = 30;

    explicit BaseDriver(browser::WebDriver& driver) : driver(driver) {}

    // Waits until the first match of the XPath is present and displayed; a later visible match does not
    // count. Throws browser::TimeoutError when the time runs out. The limit follows core::pause's test scale,
    // so tests that shorten pauses shorten these waits alike.
    browser::WebElement find_element_by_xpath(const QString& locator, double timeout = element_timeout);
    // One immediate lookup without a visibility test; nothing when it fails for any reason.
    std::optional<browser::WebElement> element_exist(const QString& locator);
    // Replays domain, name, value, path, httpOnly and secure of each saved cookie after deleting the
    // browser's own. False when there is no file (or nothing in it) and the browser was not touched.
    bool add_cookies(const QString& cookie_filepath);
    // Writes the browser's current cookies as the account's cookie file.
    void save_cookies(const QString& cookie_filepath);
    // Shows the message in a banner at the top of the page and as a console line.
    void show_message(const QString& message);

    // Immediate lookup, clear, type.
    void clear_and_type(const QString& locator, const QString& text);
    // Runs a step whose failure is logged at debug level and ignored.
    void optional_step(const QString& what, const std::function<void()>& step);
    // Immediate lookup, clicked by a script.
    void click_by_script(const QString& locator);
    // Immediate lookup of a file input; chooses the file by its absolute path.
    void upload_file(const QString& locator, const QString& path);
    // The text as an XPath string literal.
    static QString xpath_literal(const QString& text);

  protected:
    browser::WebDriver& driver;
};

}  // namespace platforms
