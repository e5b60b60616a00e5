#pragma once

#include <memory>
#include <string>

namespace browser {

class ChromedriverProcess;
class WireClient;

// Keeps an eye on a browser left open for the operator: once the operator closes it (its session stops
// answering), its chromedriver is ended and its profile removed. Runs on a thread of its own.
void watch_left_open_browser(std::unique_ptr<ChromedriverProcess> process, std::unique_ptr<WireClient> wire,
                             std::string session_path);

// Test-only: how many looks the watchers have taken so far, so a test can wait for them to have looked.
int left_open_browser_checks_for_tests();

}  // namespace browser
