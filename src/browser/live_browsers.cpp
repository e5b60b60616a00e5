#include "live_browsers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace browser {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<GuardedBrowser> browsers;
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

void end_browser(GuardedBrowser browser) {
    ::close(browser.stop_fd);
    // The guard ends once every process of the tree is gone (at most a few seconds: it has an alarm).
    wait_for_guard(browser.guard);
}

void end_all_browsers() {
    std::vector<GuardedBrowser> browsers = LiveBrowsers::take_all();
    // Every group is told to end before any is waited for, so they end side by side.
    for (GuardedBrowser& browser : browsers) {
        ::close(browser.stop_fd);
        browser.stop_fd = -1;
    }
    for (GuardedBrowser& browser : browsers) wait_for_guard(browser.guard);
}

}  // namespace browser
