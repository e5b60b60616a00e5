#pragma once

#include <memory>

#include "chrome_options.h"
#include "web_driver.h"

namespace browser {

// Options for a headless (publishing) or visible (operator) browser, in the order they are added.
ChromeOptions browser_options(bool headless_mode);

// What a browser is for. Publishing browsers run on the remote WebDriver end when publishing.json names one;
// every other browser, and every visible one, runs here.
enum class BrowserUse { General, Publishing };

// Starts Chrome under static/extensions/chromedriver (or on the remote end) with a 1600 x 1000 window.
// Never throws: on failure the stack goes to the log, the console shows the failure lines (after a line on
// what the remote end did, for a remote browser) and the result is null.
std::unique_ptr<WebDriver> get_webdriver_instance(bool headless_mode = true,
                                                  BrowserUse use = BrowserUse::General);

}  // namespace browser
