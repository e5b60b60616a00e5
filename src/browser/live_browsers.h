#pragma once

#include <sys/types.h>

#include <optional>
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

// Every local browser this process runs. Whoever takes an entry out (its owner, or the program on its way
// out) is the one who ends it, so no browser is ended twice and no guard is waited for twice.
class LiveBrowsers {
  public:
    static void add(GuardedBrowser browser);
    static std::optional<GuardedBrowser> take(pid_t guard);
    static std::vector<GuardedBrowser> take_all();
};

// Kills the browser's chromedriver group, waits until the guard has seen every process of it end and removes
// the profile.
void end_browser(GuardedBrowser browser);
// Ends every local browser the program started, those left open for the operator included.
void end_all_browsers();

}  // namespace browser
