#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "chrome_options.h"
#include "json.h"
#include "web_element.h"

namespace browser {

class ChromedriverProcess;
class WireClient;

enum class By { XPath, LinkText };

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A remote WebDriver end (a Selenium Grid) and how long a new session may wait in its queue.
struct RemoteEnd {
    std::string url;
    long queue_wait_seconds = 300;
};

// One Chrome browser: a local one under its own chromedriver, with a private profile that goes with it, or
// one on a remote end. Belongs to the thread that made it; the destructor quits the browser unless it was
// quit or handed over to the operator with detach().
class WebDriver {
  public:
    // Starts chromedriver and a new session with the options; throws WebDriverError.
    WebDriver(const std::string& chromedriver_program, ChromeOptions options);
    // A new session on the remote end. Throws ConnectionError when the end cannot be reached,
    // ReplyTimeoutError when no browser was free within the queue wait, SessionNotCreatedError when the
    // end refuses the options.
    WebDriver(const RemoteEnd& remote, const ChromeOptions& options);
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    void get(const QString& url);
    void refresh();
    QString current_url();

    // The first match in document order, at once; NoSuchElementError when nothing matches.
    WebElement find_element(By by, const QString& value);
    std::vector<WebElement> find_elements(By by, const QString& value);

    // Runs the script in the page; the arguments arrive as arguments[0], arguments[1], ...
    Json execute_script(const QString& script, const Json& arguments = Json::array());

    Json get_cookies();
    void add_cookie(const Json& cookie);
    void delete_all_cookies();

    // NoSuchAlertError when no JavaScript dialog is open.
    void dismiss_alert();

    // The path to type into a file input for a local file: the file itself for a local browser; for a
    // remote one, the copy on the remote machine, sent there first (streamed, so size costs no memory).
    QString upload_path(const QString& local_path);

    // How long a navigation (get, refresh) may take before it fails with TimeoutError.
    void set_page_load_timeout(double seconds);
    void set_window_rect(int width, int height);
    WindowRect window_rect();
    QByteArray screenshot_png();
    QString page_source();

    // False once the browser is gone: the session is unknown to its end, or the end cannot be reached.
    bool session_alive();

    // Ends the browser and its chromedriver; errors on the way are dropped. Safe to call twice.
    void quit();
    // Leaves browser and chromedriver running for the operator after this object is gone; once the operator
    // closes the browser, its chromedriver ends too. Nothing but destruction may follow. A remote browser
    // cannot be left to the operator: it is quit with this object.
    void detach();

  private:
    std::string session(const std::string& command) const;
    void start_session(const ChromeOptions& options, long timeout_seconds);

    std::unique_ptr<ChromedriverProcess> process_;
    std::unique_ptr<WireClient> wire_;
    std::string session_path_;
    bool open_ = false;
    bool remote_ = false;
};

}  // namespace browser
