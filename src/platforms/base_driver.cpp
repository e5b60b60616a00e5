/*
 * Gives platform page scripts their browser steps on one borrowed WebDriver. Lookups come in two
 * kinds: a polling one that needs a displayed element and throws on timeout, and immediate ones
 * that look once. Both pass a lost session or connection on to the caller, so a dead browser is
 * not mistaken for a missing element. Saved logins travel through the cookie file: keep_login
 * writes it and restore_saved_login replays it, then looks for the logged-in marker. The upload
 * and login waits add status reports around the polling lookup.
 */
#include "base_driver.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <thread>

#include "browser/cookie_file.h"
#include "browser/webdriver_error.h"
#include "core/console.h"
#include "core/error.h"
#include "core/log.h"
#include "core/pause.h"
#include "core/running_job.h"
#include "store/db.h"
#include "store/login_checks.h"

namespace platforms {

namespace {

// Pause between two looks of find_element_by_xpath; it is not scaled, unlike the limit.
constexpr auto kRecheckInterval = std::chrono::milliseconds(100);

// The banner's markup carries no text: the message is set as text afterwards, so markup in it is shown, not
// run.
const QString kShowMessageScript = QStringLiteral(
    "if(document.getElementById(\"xr_message_container\")){\n"
    "document.getElementById(\"xr_message_container\").textContent = arguments[0];\n"
    "} else {\n"
    "var html = '<div id=\"xr_message_container\" style=\"z-index: 99999; height: 40px;line-height: 40px;"
    "width: 100%;text-align: center;background-color: #e5f9e7;font-size: 14px;position: relative;"
    "overflow: hidden;transition: height .4s linear;font-weight:bold;\"></div>'\n"
    "document.getElementsByTagName('body')[0].insertAdjacentHTML('afterbegin',html);\n"
    "document.getElementById(\"xr_message_container\").textContent = arguments[0];\n"
    "}");

// The only members sent back to the browser. A saved expiry is left out, so a replayed cookie
// lasts for the browser session.
const char* const kReplayedMembers[] = {"domain", "name", "value", "path", "httpOnly", "secure"};

// One look of the polling loop. False means look again; errors that another look cannot cure are
// rethrown. Their handlers must stand before the general WebDriverError one, which would otherwise
// swallow them and let the loop run to its deadline.
bool first_match_displayed(browser::WebDriver& driver, const QString& locator,
                           std::optional<browser::WebElement>& found) {
    try {
        browser::WebElement element = driver.find_element(browser::By::XPath, locator);
        if (!element.is_displayed()) return false;
        found = element;
        return true;
    } catch (const browser::NoSuchElementError&) {
        return false;
    } catch (const browser::StaleElementError&) {
        // The page replaced the element between lookup and test.
        return false;
    } catch (const browser::InvalidSessionError&) {
        throw;
    } catch (const browser::ConnectionError&) {
        throw;
    } catch (const browser::InvalidSelectorError&) {
        throw;
    } catch (const browser::UnexpectedAlertError&) {
        throw;
    } catch (const browser::WebDriverError& passing) {
        // A page in the middle of navigating answers "aborted by navigation"; the next look finds the new
        // page.
        logger::debug(QStringLiteral("waiting lookup looks again after: ") +
                      QString::fromUtf8(passing.what()));
        return false;
    }
}

// Copies the listed members into a new object and throws when one is absent, so an incomplete
// cookie stops the replay instead of being skipped.
browser::Json replayed_cookie(const browser::Json& saved) {
    if (!saved.is_object()) throw core::Error("a saved cookie is not an object");
    browser::Json cookie = browser::Json::object();
    for (const char* member : kReplayedMembers) {
        if (!saved.contains(member)) throw core::Error(std::string("a saved cookie has no ") + member);
        cookie[member] = saved[member];
    }
    return cookie;
}

// Scaled down for tests, a wait still keeps two seconds (or all of itself when shorter), so a page on a
// loaded machine gets a fair chance; at the real scale it is the wait itself.
double wait_limit(double timeout) {
    constexpr double kShortestScaledWait = 2;
    // With a scale of 0.01, a 30 s wait becomes max(0.3, 2) = 2 s and a 1 s wait stays max(0.01,
    // 1) = 1 s. With a scale of 1, 30 s stays 30 s.
    return std::max(timeout * core::pause_scale(), std::min(timeout, kShortestScaledWait));
}

}  // namespace

browser::WebElement BaseDriver::find_element_by_xpath(const QString& locator, double timeout) {
    const auto limit = std::chrono::duration<double>(wait_limit(timeout));
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
    std::optional<browser::WebElement> found;
    // The look comes before the deadline test, so even a timeout of zero looks once, and an
    // element that appears during the last sleep is still found.
    while (!first_match_displayed(driver, locator, found)) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw browser::TimeoutError("no displayed element for " + locator.toStdString() + " within " +
                                        std::to_string(static_cast<int>(timeout)) + " s");
        std::this_thread::sleep_for(kRecheckInterval);
    }
    return *found;
}

std::optional<browser::WebElement> BaseDriver::element_exist(const QString& locator) {
    try {
        return driver.find_element(browser::By::XPath, locator);
    } catch (const browser::NoSuchElementError&) {
        return std::nullopt;
    } catch (const browser::InvalidSelectorError&) {
        // Unlike the polling lookup, an invalid XPath counts here as no match.
        return std::nullopt;
    } catch (const browser::InvalidSessionError&) {
        throw;
    } catch (const browser::ConnectionError&) {
        throw;
    } catch (const browser::WebDriverError& refused) {
        // An open alert or another refusal of the page: nothing was found here. A lost browser is no answer.
        logger::debug(QStringLiteral("no element for ") + locator + QStringLiteral(": ") +
                      QString::fromUtf8(refused.what()));
        return std::nullopt;
    }
}

bool BaseDriver::add_cookies(const QString& cookie_filepath) {
    const std::optional<browser::Json> saved = browser::read_cookie_file(cookie_filepath);
    if (!saved) return false;
    if (!saved->is_array())
        throw core::Error("cookie file is not a JSON array: " + cookie_filepath.toStdString());
    // An empty array leaves the browser's present cookies alone, yet still returns true because
    // the file was read.
    if (saved->empty()) return true;
    driver.delete_all_cookies();
    for (const browser::Json& cookie : *saved) driver.add_cookie(replayed_cookie(cookie));
    return true;
}

void BaseDriver::save_cookies(const QString& cookie_filepath) {
    browser::save_cookie_file(cookie_filepath, driver.get_cookies());
}

void BaseDriver::show_message(const QString& message) {
    driver.execute_script(kShowMessageScript, browser::Json::array({message.toStdString()}));
    print_console(message);
}

void BaseDriver::clear_and_type(const QString& locator, const QString& text) {
    browser::WebElement field = driver.find_element(browser::By::XPath, locator);
    field.clear();
    field.send_keys(text);
}

void BaseDriver::optional_step(const QString& what, const std::function<void()>& step) {
    try {
        // Every std::exception is absorbed, a lost browser included; that one shows itself again
        // at the next step that is not optional.
        step();
    } catch (const std::exception& failure) {
        logger::debug(what + QStringLiteral(" skipped: ") + QString::fromUtf8(failure.what()));
    }
}

void BaseDriver::click_by_script(const QString& locator) {
    browser::WebElement element = driver.find_element(browser::By::XPath, locator);
    // The element reference arrives in the script as arguments[0].
    driver.execute_script(QStringLiteral("arguments[0].click()"),
                          browser::Json::array({element.reference()}));
}

void BaseDriver::upload_file(const QString& locator, const QString& path) {
    browser::WebElement input = driver.find_element(browser::By::XPath, locator);
    // A remote browser gets its own copy of the file first; a local one reads the file where it is.
    input.send_keys(driver.upload_path(QFileInfo(path).absoluteFilePath()));
}

bool BaseDriver::restore_saved_login(const QString& url, const QString& cookie_filepath,
                                     const QString& logged_in_marker, Reload reload, double settle) {
    // The address is opened before the replay because WebDriver accepts a cookie only for the
    // domain of the page now shown.
    driver.get(url);
    if (settle > 0) core::pause(settle);
    // The result is not needed: without a cookie file the page is still loaded again, and the
    // marker alone decides whether the browser is logged in.
    add_cookies(cookie_filepath);
    core::pause(1);
    if (reload == Reload::Refresh)
        driver.refresh();
    else
        driver.get(url);
    core::pause(1);
    return element_exist(logged_in_marker).has_value();
}

void BaseDriver::keep_login(const QString& cookie_filepath, qint64 account_id, double days) {
    // The cookie file is written first; if that throws, neither the Valid answer nor the new
    // expiry is stored for a login that was not kept.
    save_cookies(cookie_filepath);
    // A fresh login is the surest answer the health board can have.
    store::login_check_save(account_id, LoginState::Valid, QDateTime::currentSecsSinceEpoch());
    store::setting_account_update_cookie_expired_time(account_id, days);
}

void BaseDriver::upload_video(const QString& locator, const QString& path) {
    core::job_step(QStringLiteral("上传视频"));
    upload_file(locator, path);
}

browser::WebElement BaseDriver::wait_for_upload(const QString& locator, double timeout) {
    // The wait is announced with the unscaled timeout, while the lookup below applies the test
    // scale.
    core::job_wait(QStringLiteral("等待上传完成"), timeout);
    browser::WebElement done = find_element_by_xpath(locator, timeout);
    core::job_step(QStringLiteral("上传完成"));
    return done;
}

browser::WebElement BaseDriver::wait_for_manual_login(const QString& locator, double timeout) {
    core::job_wait(QStringLiteral("等待手动登录"), timeout);
    return find_element_by_xpath(locator, timeout);
}

QString BaseDriver::xpath_literal(const QString& text) {
    if (!text.contains(QLatin1Char('\''))) return QLatin1Char('\'') + text + QLatin1Char('\'');
    if (!text.contains(QLatin1Char('"'))) return QLatin1Char('"') + text + QLatin1Char('"');
    // XPath 1.0 has no escape inside a literal: single quotes travel in double-quoted pieces.
    QStringList pieces;
    // For a'b"c the parts are a and b"c, which gives concat('a',"'",'b"c').
    const QStringList parts = text.split(QLatin1Char('\''));
    for (qsizetype index = 0; index < parts.size(); ++index) {
        if (index > 0) pieces << QStringLiteral("\"'\"");
        // Empty parts, from a quote at either end or two in a row, add nothing. This point is
        // reached only with both kinds of quote present, so there is at least one separator and
        // one non-empty part, and concat gets the two arguments it requires.
        if (!parts[index].isEmpty()) pieces << QLatin1Char('\'') + parts[index] + QLatin1Char('\'');
    }
    return QStringLiteral("concat(") + pieces.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace platforms
