#include "webdriver_factory.h"

#include <unistd.h>

#include "core/config.h"
#include "core/console.h"
#include "core/log.h"
#include "core/platform.h"

namespace browser {

namespace {

constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;

std::string chromedriver_program() {
    return config::static_path(QStringLiteral("extensions/") + platform::chromedriver_file_name())
        .toStdString();
}

void report_failure(const std::exception& failure) {
    logger::warning_exception(failure);
    const QString stars(48, QLatin1Char('*'));
    print_console(stars);
    print_console(QStringLiteral("连接浏览器失败"));
    print_console(stars);
}

}  // namespace

ChromeOptions browser_options(bool headless_mode) {
    ChromeOptions options;
    if (headless_mode) {
        options.add_argument(QStringLiteral("--headless"));
        options.add_argument(QStringLiteral("start-maximized"));
        options.add_argument(QStringLiteral("--no-sandbox"));
        options.add_argument(QStringLiteral("--disable-gpu"));
        options.add_argument(QStringLiteral("--disable-extensions"));
    } else if (::geteuid() == 0) {
        // Chrome refuses to start a visible window for root inside its sandbox.
        options.add_argument(QStringLiteral("--no-sandbox"));
    }
    options.add_argument(QStringLiteral("lang=zh-CN.UTF-8"));
    options.add_experimental_option("excludeSwitches", Json::array({"enable-automation"}));
    return options;
}

std::unique_ptr<WebDriver> get_webdriver_instance(bool headless_mode) {
    try {
        auto driver = std::make_unique<WebDriver>(chromedriver_program(), browser_options(headless_mode));
        driver->set_window_rect(kWindowWidth, kWindowHeight);
        return driver;
    } catch (const std::exception& failure) {
        report_failure(failure);
        return nullptr;
    }
}

}  // namespace browser
