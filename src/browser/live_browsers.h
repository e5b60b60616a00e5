#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "chrome_profile.h"

namespace browser {

// A running local browser as the program holds it: the guard process that ends chromedriver's process
// group, the pipe end whose closing tells the guard to do so, and the browser's profile.
struct GuardedBrowser {
    pid_t guard = -1;
    int stop_fd = -1;
    ChromeProfile profile;
};

// A browser this process runs on a remote WebDriver end.
struct RemoteSession {
    std::string base_url;
    std::string session_path;  // "/session/<id>"
};

// Every browser this process runs. Whoever takes an entry out (its owner, or the program on its way
// out) is the one who ends it, so no browser is ended twice and no guard is waited for twice.
class LiveBrowsers {
  public:
    static void add(GuardedBrowser browser);
    static std::optional<GuardedBrowser> take(pid_t guard);
    static std::vector<GuardedBrowser> take_all();

    static void add_remote(RemoteSession session);
    static void take_remote(const std::string& session_path);
    static std::vector<RemoteSession> take_all_remote();
};

// Kills the browser's chromedriver group, waits until the guard has seen every process of it end and removes
// the profile.
void end_browser(GuardedBrowser browser);
// Ends every browser the program started: local ones (those left open for the operator included) and, as
// far as their end answers within a few seconds, remote ones.
void end_all_browsers();

}  // namespace browser
