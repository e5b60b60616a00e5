#pragma once

#include <memory>

#include "chrome_options.h"
#include "web_driver.h"

namespace browser {

// Options for a headless (publishing) or visible (operator) browser, in the order they are added.
ChromeOptions browser_options(bool headless_mode);

// Starts Chrome under static/extensions/chromedriver with a 1600 x 1000 window. Never throws: on failure the
// stack goes to the log, the console shows the failure lines and the result is null.
std::unique_ptr<WebDriver> get_webdriver_instance(bool headless_mode = true);

}  // namespace browser
