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
    // One immediate lookup without a visibility test; nothing when no element is found, whatever the page's
    // reason (no match, an XPath that cannot match, an open alert). Only a browser that is gone (its session
    // unknown or its end unreachable) goes to the caller as an error.
    std::optional<browser::WebElement> element_exist(const QString& locator);
    // Replays domain, name, value, path, httpOnly and secure of each saved cookie after deleting the
    // browser's own. False when there is no file (or nothing in it) and the browser was not touched.
    bool add_cookies(const QString& cookie_filepath);
    // Writes the browser's current cookies as the account's cookie file.
    void save_cookies(const QString& cookie_filepath);
    // How a back-office is shown again once the saved login is in the browser.
    enum class Reload { Refresh, OpenAgain };
    // Opens the address (and waits `settle` seconds where the platform does), replays the saved login, then
    // refreshes or opens the address again; true when the page then shows the logged-in marker (immediate
    // lookup).
    bool restore_saved_login(const QString& url, const QString& cookie_filepath,
                             const QString& logged_in_marker, Reload reload = Reload::Refresh,
                             double settle = 0);
    // Keeps the login the browser now holds: the account's cookie file, trusted for `days` from now.
    void keep_login(const QString& cookie_filepath, qint64 account_id, double days);
    // Shows the message in a banner at the top of the page and as a console line.
    void show_message(const QString& message);

    // The steps a page script is made of.
    // Immediate lookup, then the field is emptied and the text typed into it.
    void clear_and_type(const QString& locator, const QString& text);
    // Runs a step the page may not need; an error is logged at debug level and the script goes on.
    void optional_step(const QString& what, const std::function<void()>& step);
    // Immediate lookup, then a click through the page's own script, for elements that a native click misses.
    void click_by_script(const QString& locator);
    // Immediate lookup of a file input, then the file's absolute path typed into it, which chooses the file.
    void upload_file(const QString& locator, const QString& path);

    // The long steps of a publish job, as page-script steps that also tell the status line where the job is.
    // Chooses the video file ("上传视频").
    void upload_video(const QString& locator, const QString& path);
    // Waits for the page's sign that the upload finished ("等待上传完成", its seconds counted).
    browser::WebElement wait_for_upload(const QString& locator, double timeout);
    // Waits for the operator to log in by hand ("等待手动登录", its seconds counted).
    browser::WebElement wait_for_manual_login(const QString& locator, double timeout);

    // The text as an XPath string literal, whatever quotes it holds ("a'b" -> "a'b" in double quotes,
    // both kinds -> concat(...)), so outside text never changes the shape of a locator.
    static QString xpath_literal(const QString& text);

  protected:
    browser::WebDriver& driver;
};

}  // namespace platforms
