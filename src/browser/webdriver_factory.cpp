/*
 * Starts a browser with its window sized, on the remote end or on this machine, and reports a
 * failure as log and console output plus a null result. get_webdriver_instance chooses the place,
 * takes the switches from browser_options and creates the WebDriver. Exceptions from any of these
 * steps meet in its one handler, which prints the remote explanation first, when there is one, and
 * then calls report_failure.
 */
#include "webdriver_factory.h"

#include <unistd.h>

#include "core/console.h"
#include "core/log.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/publishing_settings.h"
#include "webdriver_error.h"

namespace browser {

namespace {

constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;

std::string chromedriver_program() {
    return locations::static_path(QStringLiteral("extensions/") + os::chromedriver_file_name()).toStdString();
}

// One line on what the remote end did, for the operator who set it up.
QString remote_failure_line(const std::exception& failure, const core::PublishingSettings& settings) {
    const QString& address = settings.remote_webdriver;
    // The derived class has to be tested before ConnectionError; the other way round, a full queue
    // would be shown as an end that cannot be reached.
    if (dynamic_cast<const ReplyTimeoutError*>(&failure))
        return QStringLiteral("远程浏览器服务%1秒内没有空闲浏览器，本次发布未开始：%2")
            .arg(settings.remote_queue_wait_seconds)
            .arg(address);
    if (dynamic_cast<const ConnectionError*>(&failure))
        return QStringLiteral("无法连接远程浏览器服务：") + address;
    if (dynamic_cast<const SessionNotCreatedError*>(&failure))
        return QStringLiteral("远程浏览器服务拒绝创建浏览器：") + QString::fromUtf8(failure.what());
    // Reached by the remaining kinds, for example when the session started but sizing its window
    // failed.
    return QStringLiteral("远程浏览器服务出错：") + QString::fromUtf8(failure.what());
}

// Used for local and remote failures alike: the exception itself goes to the log, the console gets
// only a framed headline.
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
        // Headless browsers get this switch under any user, visible ones only when running as
        // root.
        options.add_argument(QStringLiteral("--no-sandbox"));
        options.add_argument(QStringLiteral("--disable-gpu"));
        options.add_argument(QStringLiteral("--disable-extensions"));
    } else if (::geteuid() == 0) {
        // Chrome refuses to start a visible window for root inside its sandbox.
        options.add_argument(QStringLiteral("--no-sandbox"));
    }
    options.add_argument(QStringLiteral("lang=zh-CN.UTF-8"));
    // chromedriver adds the enable-automation switch by itself; excludeSwitches makes it leave
    // that one out.
    options.add_experimental_option("excludeSwitches", Json::array({"enable-automation"}));
    return options;
}

std::unique_ptr<WebDriver> get_webdriver_instance(bool headless_mode, BrowserUse use) {
    // settings and remote live outside the try so that the handler can read them. If load()
    // throws, remote is still false and only the general report appears.
    core::PublishingSettings settings;
    bool remote = false;
    try {
        // Both conditions are needed: a visible browser or one for general use stays local, and
        // the settings are not even loaded for it.
        if (use == BrowserUse::Publishing && headless_mode) {
            settings = core::PublishingSettings::load();
            remote = !settings.remote_webdriver.isEmpty();
        }
        auto driver =
            remote ? std::make_unique<WebDriver>(RemoteEnd{settings.remote_webdriver.toStdString(),
                                                           settings.remote_queue_wait_seconds},
                                                 browser_options(headless_mode))
                   : std::make_unique<WebDriver>(chromedriver_program(), browser_options(headless_mode));
        // If this throws, driver is destroyed on the way to the handler and its destructor quits
        // the browser, so a null result leaves no session open.
        driver->set_window_rect(kWindowWidth, kWindowHeight);
        return driver;
    } catch (const std::exception& failure) {
        if (remote) print_console(remote_failure_line(failure, settings));
        report_failure(failure);
        return nullptr;
    }
}

}  // namespace browser
