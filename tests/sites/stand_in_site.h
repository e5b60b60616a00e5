#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace sites {

// A file that a stand-in page posted to /api/upload: the file its input chose, as the browser sent it.
struct Upload {
    std::string kind;  // what the page says the file is for ("video", "cover")
    std::string file_name;
    std::string bytes;
    std::string browser;  // the mark of the browser that sent it
};

// A platform back-office on loopback. Pages are registered per path by the platform's own stand-in; this
// base serves jQuery and /stand-in.js (upload, submit and login helpers for the pages), records every upload
// and submission, and keeps one login session in the cookie "sid".
//
// /stand-in.js offers the pages:
//   standIn.upload(input, kind) -> promise of {ok, name}: posts the chosen File with FormData and the
//                                  browser's mark
//   standIn.submit(fields)      -> posts the fields as JSON; recorded as one submission
//   standIn.awaitLogin(done)    -> once the program's banner shows, asks to log in until the site agrees
//   standIn.whenPrompted(done)  -> calls done once the program's banner shows
//   standIn.mirrorValues()      -> keeps every input's value attribute equal to what was typed, as some page
//                                  frameworks do, so typed text shows in the page source
// A password login form posts username, password and next (where to go afterwards) to /api/password-login.
class StandInSite {
  public:
    using Render = std::function<std::string(const httplib::Request&)>;

    StandInSite();
    // Ends stalled pages at once and waits for the requests being answered.
    virtual ~StandInSite();

    // An HTML page at the path (register before start()).
    void page(const std::string& path, Render render);
    // What a page's next requests get instead of their page, one per request in order.
    enum class Fault {
        ServerError,  // status 500 with an error page
        Stall,        // the page only after kStall, longer than a checking browser waits
        LoggedOut,    // the page as a browser without the login session sees it
    };
    static constexpr std::chrono::seconds kStall{15};
    void queue_faults(const std::string& path, std::vector<Fault> faults);
    // Requests for the page so far, faults included.
    int requests(const std::string& path) const;
    // Runs at every request for a registered page, on the server's thread.
    void on_page_request(std::function<void()> hook);
    // A browser without the login session asking for the path is sent to the login address, as a
    // back-office does (register before start()).
    void require_login(const std::string& path, const std::string& login_address);
    void start();
    QString base() const { return server_.base(); }

    // Whether the manual login on the page succeeds (it does by default).
    void set_accept_login(bool accept);
    // The one user name and password the password login form accepts.
    void set_credentials(const std::string& username, const std::string& password);
    // User names posted to the password login form, in order (passwords are not kept).
    std::vector<std::string> posted_usernames() const;
    // Uploads of a file with this name are refused, so the page never reports success.
    void refuse_upload_of(const std::string& file_name);

    bool logged_in(const httplib::Request& request) const;
    // The cookie a logged-in browser carries, as WebDriver reports it.
    nlohmann::ordered_json session_cookie() const;
    int login_count() const;

    std::vector<Upload> uploads() const;
    std::vector<nlohmann::json> submissions() const;
    // The latest submission (null when there is none yet) after waiting up to 10 s for the count.
    nlohmann::json submission(size_t count = 1) const;
    // Waits up to the limit for this many submissions (the page posts them asynchronously).
    bool wait_for_submissions(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  protected:
    // A whole page: jQuery and /stand-in.js in the head, the markup as body.
    static std::string html(const std::string& body);

  private:
    void add_common_routes();
    // Counts the request and gives the page's next queued fault, if any.
    std::optional<Fault> take_fault(const std::string& path);
    // Holds a stalled page back for kStall; true when the site closed meanwhile.
    bool stall_until_closing();

    test_support::LoopbackServer server_;
    mutable std::mutex lock_;
    std::condition_variable stall_end_;
    bool closing_ = false;
    bool accept_login_ = true;
    int login_count_ = 0;
    std::string username_;
    std::string password_;
    std::vector<std::string> posted_usernames_;
    std::set<std::string> refused_;
    std::map<std::string, std::string> login_gates_;
    std::map<std::string, std::deque<Fault>> faults_;
    std::map<std::string, int> requests_;
    std::function<void()> page_hook_;
    std::vector<Upload> uploads_;
    std::vector<nlohmann::json> submissions_;
    const std::string session_token_ = "stand-in-session-7f3a";
};

// Puts `by` in place of the first `mark` in a page template (the mark must be there).
void replace_mark(std::string& text, const std::string& mark, const std::string& by);

}  // namespace sites
