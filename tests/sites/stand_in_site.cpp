#include "stand_in_site.h"

#include <QFile>
#include <thread>

namespace sites {

namespace {

// awaitLogin looks every 50 ms for the xr_message_container element and posts to /api/login only
// once it is there. A refusal, a network error or an unreadable reply each schedule another ask.
// mirrorValues listens in the capture phase, so it sees an input event before handlers on the
// element itself do.
const char* const kStandInScript = R"JS(
window.standIn = {
  // Tells browsers apart: it lives in the browser's storage for this site, so one browser keeps one mark.
  browser: function () {
    if (!localStorage.standInBrowser) localStorage.standInBrowser = String(Math.random()).slice(2);
    return localStorage.standInBrowser;
  },
  upload: function (input, kind) {
    var file = input.files[0];
    var data = new FormData();
    data.append('file', file, file.name);
    return fetch('/api/upload?kind=' + encodeURIComponent(kind),
                 {method: 'POST', body: data, headers: {'X-Stand-In-Browser': standIn.browser()}})
      .then(function (reply) { return reply.json(); });
  },
  submit: function (fields) {
    return fetch('/api/submit', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                 body: JSON.stringify(fields)});
  },
  awaitLogin: function (done) {
    // One request at a time: the next ask waits for the answer to the last, so one login is one request.
    function ask() {
      if (!document.getElementById('xr_message_container')) { setTimeout(ask, 50); return; }
      fetch('/api/login', {method: 'POST'}).then(function (reply) { return reply.json(); })
        .then(function (answer) { if (answer.ok) done(); else setTimeout(ask, 50); },
              function () { setTimeout(ask, 50); });
    }
    ask();
  },
  whenPrompted: function (done) {
    var timer = setInterval(function () {
      if (!document.getElementById('xr_message_container')) return;
      clearInterval(timer);
      done();
    }, 50);
  },
  mirrorValues: function () {
    document.addEventListener('input', function (event) {
      if (event.target.tagName === 'INPUT') event.target.setAttribute('value', event.target.value);
    }, true);
  }
};
)JS";

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_whole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace

StandInSite::StandInSite() {
    add_common_routes();
}

// The order matters. The flag is set under the lock so that a stalled request cannot miss it
// between checking and going to sleep; the wake-up comes before stop(), which would otherwise wait
// out the stall of up to 15 s. Stopping here also ends the handlers before the members they use go
// away: server_ is declared first and so is destroyed last.
StandInSite::~StandInSite() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    stall_end_.notify_all();
    server_.stop();
}

// The handler keeps its own copies of path and render, because it runs long after this call has
// returned.
void StandInSite::page(const std::string& path, Render render) {
    server_.server().Get(path,
                         [this, path, render](const httplib::Request& request, httplib::Response& response) {
                             // Taken before anything is rendered, so failed and stalled requests
                             // count too.
                             const std::optional<Fault> fault = take_fault(path);
                             if (fault == Fault::ServerError) {
                                 response.status = 500;
                                 response.set_content("<!doctype html><html><body>服务器繁忙</body></html>",
                                                      "text/html; charset=utf-8");
                                 return;
                             }
                             // Nobody waits for a page the closing site held back.
                             if (fault == Fault::Stall && stall_until_closing()) return;
                             // The request is const, so the cookie is dropped from a copy. The
                             // render callback then finds no session and gives its logged-out
                             // page, while the browser keeps its cookie and is logged in again on
                             // the next request.
                             httplib::Request seen = request;
                             if (fault == Fault::LoggedOut) seen.headers.erase("Cookie");
                             response.set_content(render(seen), "text/html; charset=utf-8");
                         });
}

std::optional<StandInSite::Fault> StandInSite::take_fault(const std::string& path) {
    std::function<void()> hook;
    std::optional<Fault> fault;
    {
        std::lock_guard guard(lock_);
        ++requests_[path];
        // The hook is copied under the lock but called after its release. It may therefore call
        // requests() or queue_faults(), which would deadlock on this non-recursive mutex
        // otherwise. Faults it queues start with the next request, as this one has already taken
        // its own.
        hook = page_hook_;
        std::deque<Fault>& queued = faults_[path];
        if (!queued.empty()) {
            fault = queued.front();
            queued.pop_front();
        }
    }
    if (hook) hook();
    return fault;
}

// The wait releases the mutex, so other requests go on meanwhile. The result is the closing flag:
// false after the full 15 s, when the caller renders the page after all.
bool StandInSite::stall_until_closing() {
    std::unique_lock guard(lock_);
    return stall_end_.wait_for(guard, kStall, [this] { return closing_; });
}

// New faults go behind those still waiting: queueing ServerError and later Stall gives a 500, then
// a delayed page, then normal pages.
void StandInSite::queue_faults(const std::string& path, std::vector<Fault> faults) {
    std::lock_guard guard(lock_);
    faults_[path].insert(faults_[path].end(), faults.begin(), faults.end());
}

// A path nobody has asked for yet counts as 0 and is not added to the map.
int StandInSite::requests(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}

void StandInSite::on_page_request(std::function<void()> hook) {
    std::lock_guard guard(lock_);
    page_hook_ = std::move(hook);
}

// Writes without the lock, and the pre-routing handler reads without it; that only works while no
// request is being served.
void StandInSite::require_login(const std::string& path, const std::string& login_address) {
    login_gates_[path] = login_address;
}

void StandInSite::start() {
    server_.start();
}

void StandInSite::set_accept_login(bool accept) {
    std::lock_guard guard(lock_);
    accept_login_ = accept;
}

void StandInSite::refuse_upload_of(const std::string& file_name) {
    std::lock_guard guard(lock_);
    refused_.insert(file_name);
}

// Both values change under one lock, so a login is not compared with a new name and an old
// password.
void StandInSite::set_credentials(const std::string& username, const std::string& password) {
    std::lock_guard guard(lock_);
    username_ = username;
    password_ = password;
}

std::vector<std::string> StandInSite::posted_usernames() const {
    std::lock_guard guard(lock_);
    return posted_usernames_;
}

// Searches the whole Cookie header, so the session is found among other cookies as well; without
// the header the text is empty and the answer false. It takes no lock, as the token is const.
bool StandInSite::logged_in(const httplib::Request& request) const {
    return request.get_header_value("Cookie").find("sid=" + session_token_) != std::string::npos;
}

nlohmann::ordered_json StandInSite::session_cookie() const {
    return {{"domain", "127.0.0.1"}, {"httpOnly", true}, {"name", "sid"},          {"path", "/"},
            {"sameSite", "Lax"},     {"secure", false},  {"value", session_token_}};
}

int StandInSite::login_count() const {
    std::lock_guard guard(lock_);
    return login_count_;
}

std::vector<Upload> StandInSite::uploads() const {
    std::lock_guard guard(lock_);
    return uploads_;
}

std::vector<nlohmann::json> StandInSite::submissions() const {
    std::lock_guard guard(lock_);
    return submissions_;
}

// The count is checked before the deadline, so a limit of zero still gets one look. Each look
// takes the lock only briefly, leaving the submit handler free to append between the 10 ms sleeps.
bool StandInSite::wait_for_submissions(size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (submissions().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A timed-out wait is not reported: submission(2) with one submission recorded returns that first
// one after 10 s. Use wait_for_submissions() where the count itself matters.
nlohmann::json StandInSite::submission(size_t count) const {
    wait_for_submissions(count);
    const std::vector<nlohmann::json> all = submissions();
    return all.empty() ? nlohmann::json() : all.back();
}

// Both scripts load in the head without defer or async, so inline scripts in the body can use $
// and standIn at once.
std::string StandInSite::html(const std::string& body) {
    return R"(<!doctype html><html><head><meta charset="utf-8"><script src="/jquery.min.js"></script>)"
           R"(<script src="/stand-in.js"></script></head><body>)" +
           body + "</body></html>";
}

void StandInSite::add_common_routes() {
    httplib::Server& http = server_.server();
    // The gate matches the exact path, without the query. A redirected request does not reach the
    // page handler, so requests() does not count it and it uses up no fault.
    http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        auto gate = login_gates_.find(request.path);
        if (gate == login_gates_.end() || logged_in(request))
            return httplib::Server::HandlerResponse::Unhandled;
        response.set_redirect(gate->second);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Read once here and copied into the handler, so requests do not touch the disk.
    const std::string jquery = read_whole(QStringLiteral("/usr/share/javascript/jquery/jquery.min.js"));
    http.Get("/jquery.min.js", [jquery](const httplib::Request&, httplib::Response& response) {
        response.set_content(jquery, "application/javascript");
    });
    http.Get("/stand-in.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kStandInScript, "application/javascript");
    });
    http.Post("/api/upload", [this](const httplib::Request& request, httplib::Response& response) {
        const httplib::MultipartFormData file = request.get_file_value("file");
        bool refused = false;
        {
            std::lock_guard guard(lock_);
            // Recorded before the refusal is decided, so uploads() lists refused files too. The
            // page learns of a refusal only from "ok" in the answer, not from the status.
            uploads_.push_back({request.get_param_value("kind"), file.filename, file.content,
                                request.get_header_value("X-Stand-In-Browser")});
            refused = refused_.count(file.filename) > 0;
        }
        const nlohmann::json answer = {{"ok", !refused}, {"name", file.filename}};
        response.set_content(answer.dump(), "application/json");
    });
    http.Post("/api/submit", [this](const httplib::Request& request, httplib::Response& response) {
        // With exceptions turned off, a malformed body gives a discarded JSON value, which is
        // still recorded and counted as a submission.
        nlohmann::json fields = nlohmann::json::parse(request.body, nullptr, false);
        std::lock_guard guard(lock_);
        submissions_.push_back(fields);
        response.set_content("{}", "application/json");
    });
    http.Post("/api/login", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard guard(lock_);
        // Only an accepted ask counts and sets the cookie; a refused one is answered normally, so
        // the page asks again.
        if (accept_login_) {
            ++login_count_;
            response.set_header("Set-Cookie", "sid=" + session_token_ + "; Path=/; HttpOnly; SameSite=Lax");
        }
        response.set_content(accept_login_ ? R"({"ok": true})" : R"({"ok": false})", "application/json");
    });
    http.Post("/api/password-login", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock_);
        const std::string username = request.get_param_value("username");
        posted_usernames_.push_back(username);
        // Until credentials are set the stored name is empty and no login succeeds, not even an
        // empty form.
        if (!username_.empty() && username == username_ && request.get_param_value("password") == password_) {
            ++login_count_;
            response.set_header("Set-Cookie", "sid=" + session_token_ + "; Path=/; HttpOnly; SameSite=Lax");
        }
        // The browser goes on to next whether or not the login succeeded; only the cookie tells
        // the two apart.
        response.set_redirect(request.get_param_value("next"));
    });
}

// Replaces the first occurrence only. A missing mark makes find return npos, and replace then
// throws std::out_of_range.
void replace_mark(std::string& text, const std::string& mark, const std::string& by) {
    text.replace(text.find(mark), mark.size(), by);
}

}  // namespace sites
