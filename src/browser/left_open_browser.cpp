#include "left_open_browser.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "chromedriver_process.h"
#include "webdriver_error.h"
#include "wire_client.h"

namespace browser {

namespace {

constexpr auto kCheckInterval = std::chrono::milliseconds(500);

std::atomic<int> checks_made{0};

}  // namespace

int left_open_browser_checks_for_tests() {
    return checks_made;
}

void watch_left_open_browser(std::unique_ptr<ChromedriverProcess> process, std::unique_ptr<WireClient> wire,
                             std::string session_path) {
    std::thread([process = std::move(process), wire = std::move(wire), session_path]() mutable {
        // Window handles answer also while a page shows a dialog, and asking touches nothing in the page.
        for (;;) {
            std::this_thread::sleep_for(kCheckInterval);
            ++checks_made;
            try {
                wire->get(session_path + "/window/handles");
            } catch (const WebDriverError&) {
                break;
            }
        }
        process.reset();
    }).detach();
}

}  // namespace browser
