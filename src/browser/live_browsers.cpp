#include "live_browsers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "webdriver_error.h"
#include "wire_client.h"

namespace browser {

namespace {

// A remote end that does not answer at once is not waited for long on the way out.
constexpr long kRemoteQuitSeconds = 3;

struct Registry {
    std::mutex lock;
    std::vector<GuardedBrowser> browsers;
    std::vector<RemoteSession> remote;
};

Registry& registry() {
    static Registry the_registry;
    return the_registry;
}

void wait_for_guard(pid_t guard) {
    while (::waitpid(guard, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void LiveBrowsers::add(GuardedBrowser browser) {
    std::lock_guard guard(registry().lock);
    registry().browsers.push_back(std::move(browser));
}

std::optional<GuardedBrowser> LiveBrowsers::take(pid_t guard_pid) {
    std::lock_guard guard(registry().lock);
    auto& browsers = registry().browsers;
    auto found = std::find_if(browsers.begin(), browsers.end(), [guard_pid](const GuardedBrowser& browser) {
        return browser.guard == guard_pid;
    });
    if (found == browsers.end()) return std::nullopt;
    GuardedBrowser taken = std::move(*found);
    browsers.erase(found);
    return taken;
}

std::vector<GuardedBrowser> LiveBrowsers::take_all() {
    std::lock_guard guard(registry().lock);
    return std::exchange(registry().browsers, {});
}

void LiveBrowsers::add_remote(RemoteSession session) {
    std::lock_guard guard(registry().lock);
    registry().remote.push_back(std::move(session));
}

void LiveBrowsers::take_remote(const std::string& session_path) {
    std::lock_guard guard(registry().lock);
    std::erase_if(registry().remote,
                  [&](const RemoteSession& session) { return session.session_path == session_path; });
}

std::vector<RemoteSession> LiveBrowsers::take_all_remote() {
    std::lock_guard guard(registry().lock);
    return std::exchange(registry().remote, {});
}

void end_browser(GuardedBrowser browser) {
    ::close(browser.stop_fd);
    // The guard ends once no process of the group is left (at most a few seconds: it has an alarm).
    wait_for_guard(browser.guard);
}

void end_all_browsers() {
    std::vector<GuardedBrowser> browsers = LiveBrowsers::take_all();
    // Every group is told to end before any is waited for, so they end side by side.
    for (GuardedBrowser& browser : browsers) {
        ::close(browser.stop_fd);
        browser.stop_fd = -1;
    }
    for (const RemoteSession& session : LiveBrowsers::take_all_remote()) {
        try {
            WireClient(session.base_url).remove(session.session_path, kRemoteQuitSeconds);
        } catch (const WebDriverError&) {
            // The remote end ends idle sessions itself after a while.
        }
    }
    for (GuardedBrowser& browser : browsers) wait_for_guard(browser.guard);
}

}  // namespace browser
