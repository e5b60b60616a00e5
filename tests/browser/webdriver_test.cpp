/*
 * Drives a real Chrome through the WebDriver wrapper against two small pages from a loopback
 * server. The app folder, the server and the browser are made once and shared, and the form page
 * is loaded again before each test. Page variables and typed text therefore start anew, while
 * cookies and sessionStorage carry over from test to test. The option and error-code tests look
 * only at values, but they pass through the same setup. The last test points the app path at an
 * empty folder for a moment to see a failed start.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "browser/keys.h"
#include "browser/webdriver_error.h"
#include "browser/webdriver_factory.h"
#include "core/log.h"
#include "core/paths.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"
#include "support/qt_print.h"

namespace {

using browser::By;
using browser::Json;

// The submit handler cancels the navigation and copies the typed text into the title, so a test
// can see that Enter submitted the form. The load counter sits in sessionStorage because that
// survives a reload: the first load finds nothing and stores "1", the next stores "2".
const char* const kFormPage =
    R"(<!doctype html><html><head><meta charset="utf-8"><title>form</title></head><body>
<form id="form"><input id="text"><input type="file" id="file"></form>
<div id="hidden" style="display:none">隐藏</div>
<a href="/second">第二页</a>
<script>
document.getElementById('form').addEventListener('submit', function (event) {
  event.preventDefault(); document.title = 'entered:' + document.getElementById('text').value;
});
sessionStorage.loads = (parseInt(sessionStorage.loads || '0') + 1).toString();
</script></body></html>)";

// One browser for the whole file: starting Chrome is the slow part.
class WebDriverTest : public ::testing::Test {
  protected:
    // The app folder comes first because the browser start looks for chromedriver under the app
    // path. The fixture takes over the released driver pointer, which is null if the start failed.
    static void SetUpTestSuite() {
        app = new test_support::TestAppDir(false);
        server = new test_support::LoopbackServer();
        server->server().Get("/form", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kFormPage, "text/html; charset=utf-8");
        });
        server->server().Get("/second", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body>second</body></html>", "text/html");
        });
        server->start();
        driver = browser::get_webdriver_instance().release();
    }
    // Runs against the order of setup, so the browser goes while its server and app folder still
    // exist.
    static void TearDownTestSuite() {
        delete driver;
        delete server;
        delete app;
    }
    // A fatal failure here makes gtest skip the test body, so no test uses a null driver.
    void SetUp() override {
        ASSERT_NE(driver, nullptr);
        driver->get(server->base() + QStringLiteral("/form"));
    }

    // Reads the live value property; the HTML attribute would not follow typing.
    QString text_value() {
        return QString::fromStdString(
            driver->execute_script(QStringLiteral("return document.getElementById('text').value"))
                .get<std::string>());
    }

    static inline test_support::TestAppDir* app = nullptr;
    static inline test_support::LoopbackServer* server = nullptr;
    static inline browser::WebDriver* driver = nullptr;
};

TEST_F(WebDriverTest, OptionsFollowTheTableInOrder) {
    EXPECT_EQ(browser::browser_options(true).arguments(),
              QStringList({"--headless", "start-maximized", "--no-sandbox", "--disable-gpu",
                           "--disable-extensions", "lang=zh-CN.UTF-8"}));
    // Chrome refuses to run as root with its sandbox on, so a visible browser gets the switch only
    // when the effective user is root.
    const QStringList visible = ::geteuid() == 0 ? QStringList({"--no-sandbox", "lang=zh-CN.UTF-8"})
                                                 : QStringList({"lang=zh-CN.UTF-8"});
    EXPECT_EQ(browser::browser_options(false).arguments(), visible);
    const Json chrome = browser::browser_options(false)
                            .new_session_body()["capabilities"]["alwaysMatch"]["goog:chromeOptions"];
    EXPECT_EQ(chrome["excludeSwitches"], Json::array({"enable-automation"}));
}

TEST_F(WebDriverTest, BrowserWindowIs1600By1000) {
    // The window rect is the outer size, frame and toolbars included, not the page's viewport.
    const browser::WindowRect rect = driver->window_rect();
    EXPECT_EQ(rect.width, 1600);
    EXPECT_EQ(rect.height, 1000);
}

TEST_F(WebDriverTest, NavigatesRefreshesAndFollowsLinkText) {
    // sessionStorage holds only strings, hence the conversion.
    const auto loads = [] {
        return std::stoi(
            driver->execute_script(QStringLiteral("return sessionStorage.loads")).get<std::string>());
    };
    // Earlier tests loaded the page in this same tab, so only the difference from this count means
    // anything.
    const int before = loads();
    // The marker belongs to the current document's window. After a real reload it is undefined,
    // which the driver hands back as null.
    driver->execute_script(QStringLiteral("window.marker = 1"));
    driver->refresh();
    EXPECT_EQ(loads(), before + 1);
    EXPECT_TRUE(driver->execute_script(QStringLiteral("return window.marker")).is_null());
    EXPECT_TRUE(driver->page_source().contains(QStringLiteral("第二页")));
    // The URL is read at once, so this relies on the click waiting for the navigation it starts.
    driver->find_element(By::LinkText, QStringLiteral("第二页")).click();
    EXPECT_TRUE(driver->current_url().endsWith(QStringLiteral("/second")));
}

TEST_F(WebDriverTest, FindsFirstMatchAndTellsVisibility) {
    EXPECT_EQ(driver->find_elements(By::XPath, QStringLiteral("//input")).size(), 2u);
    // Both the text and the file input match; document order makes the text input first. Equal ids
    // mean that both searches reached the same node.
    EXPECT_EQ(driver->find_element(By::XPath, QStringLiteral("//input")).id(),
              driver->find_element(By::XPath, QStringLiteral("//input[@id=\"text\"]")).id());
    EXPECT_FALSE(driver->find_element(By::XPath, QStringLiteral("//div[@id=\"hidden\"]")).is_displayed());
    EXPECT_TRUE(driver->find_element(By::XPath, QStringLiteral("//a")).is_displayed());
    // No match is an empty list for the plural search but an exception for the single one.
    EXPECT_TRUE(driver->find_elements(By::XPath, QStringLiteral("//table")).empty());
    EXPECT_THROW(driver->find_element(By::XPath, QStringLiteral("//table")), browser::NoSuchElementError);
}

TEST_F(WebDriverTest, TypesClearsAndUsesEnterAndControlA) {
    browser::WebElement input = driver->find_element(By::XPath, QStringLiteral("//input[@id=\"text\"]"));
    input.send_keys(QStringLiteral("标题 \"one\""));
    EXPECT_EQ(text_value(), QStringLiteral("标题 \"one\""));
    input.clear();
    EXPECT_EQ(text_value(), QString());
    input.send_keys(QStringLiteral("old"));
    // The chord selects "old" and Delete removes it. Control must be released at the end of the
    // chord, or the letters of "new" would arrive as shortcuts.
    input.send_keys(browser::keys::chord(browser::keys::Control, QStringLiteral("a")) +
                    browser::keys::Delete + QStringLiteral("new"));
    EXPECT_EQ(text_value(), QStringLiteral("new"));
    // The form has one text field and no submit button, so Enter submits it and the handler sets
    // the title.
    input.send_keys(browser::keys::Enter);
    EXPECT_EQ(driver->execute_script(QStringLiteral("return document.title")).get<std::string>(),
              "entered:new");
}

TEST_F(WebDriverTest, LocalPathTypedIntoFileInputChoosesThatFile) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("视频.mp4")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    // Closing writes out the buffered bytes, so the page sees a size of 5.
    file.close();
    driver->find_element(By::XPath, QStringLiteral("//input[@type=\"file\"]")).send_keys(file.fileName());
    // The page is told only the file's name, never its folder.
    const Json chosen = driver->execute_script(
        QStringLiteral("var f = document.getElementById('file').files[0]; return [f.name, f.size];"));
    EXPECT_EQ(chosen, Json::array({"视频.mp4", 5}));
}

TEST_F(WebDriverTest, ScriptsTakeArgumentsAndReportErrors) {
    browser::WebElement link = driver->find_element(By::XPath, QStringLiteral("//a"));
    // The reference reaches the script as the live element, so its textContent can be read. The
    // quotes and the backslash must arrive unchanged.
    const Json result =
        driver->execute_script(QStringLiteral("return arguments[0] + '|' + arguments[1].textContent"),
                               Json::array({"it's \"quoted\" \\", link.reference()}));
    EXPECT_EQ(result.get<std::string>(), "it's \"quoted\" \\|第二页");
    try {
        driver->execute_script(QStringLiteral("throw new Error('boom')"));
        FAIL() << "no script error";
    } catch (const browser::ScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("boom"), std::string::npos);
        // The message is kept to a single line.
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
}

TEST_F(WebDriverTest, AddsReadsAndDeletesCookies) {
    // Cookies outlive page loads in the shared browser, so the count of one below needs an empty
    // start.
    driver->delete_all_cookies();
    driver->add_cookie({{"name", "a"}, {"value", "1"}, {"path", "/"}, {"httpOnly", true}, {"secure", false}});
    const Json cookies = driver->get_cookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0]["name"], "a");
    EXPECT_EQ(cookies[0]["httpOnly"], true);
    // No domain was given; the browser takes the host of the current page, without its port.
    EXPECT_EQ(cookies[0]["domain"], "127.0.0.1");
    driver->delete_all_cookies();
    EXPECT_TRUE(driver->get_cookies().empty());
}

TEST_F(WebDriverTest, DismissesAnOpenDialogAndReportsWhenThereIsNone) {
    // The timer lets the script call return before confirm blocks the page.
    driver->execute_script(
        QStringLiteral("setTimeout(function () { window.answer = confirm('继续?'); }, 0)"));
    // The dialog may not be open yet, so a missing one means try again: up to 50 pauses of 20 ms,
    // about a second in all. If none appears, the answer check below fails.
    for (int tries = 0; tries < 50; ++tries) {
        try {
            driver->dismiss_alert();
            break;
        } catch (const browser::NoSuchAlertError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Dismissing makes confirm return false; a dialog that was never answered would leave
    // undefined, seen here as null.
    EXPECT_EQ(driver->execute_script(QStringLiteral("return window.answer")), Json(false));
    EXPECT_THROW(driver->dismiss_alert(), browser::NoSuchAlertError);
}

TEST_F(WebDriverTest, TakesScreenshotAsPng) {
    EXPECT_TRUE(driver->screenshot_png().startsWith("\x89PNG"));
}

TEST_F(WebDriverTest, ErrorCodesBecomeTypedErrors) {
    // Turns the thrown type into a short label. The general WebDriverError handler stays last so
    // that it takes only what the specific ones leave, and it returns the message itself.
    const auto kind = [](const char* code,
                         const char* message = "detail\n  (Session info: chrome=1)") -> std::string {
        try {
            browser::throw_webdriver_error(code, message);
        } catch (const browser::NoSuchElementError&) {
            return "element";
        } catch (const browser::TimeoutError&) {
            return "timeout";
        } catch (const browser::ScriptError&) {
            return "script";
        } catch (const browser::NoSuchAlertError&) {
            return "alert";
        } catch (const browser::InvalidSessionError&) {
            return "session";
        } catch (const browser::StaleElementError&) {
            return "stale";
        } catch (const browser::UnexpectedAlertError&) {
            return "open alert";
        } catch (const browser::InvalidSelectorError&) {
            return "selector";
        } catch (const browser::WebDriverError& other) {
            return other.what();
        }
    };
    EXPECT_EQ(kind("no such element"), "element");
    EXPECT_EQ(kind("timeout"), "timeout");
    EXPECT_EQ(kind("script timeout"), "timeout");
    EXPECT_EQ(kind("javascript error"), "script");
    EXPECT_EQ(kind("no such alert"), "alert");
    EXPECT_EQ(kind("invalid session id"), "session");
    EXPECT_EQ(kind("stale element reference"), "stale");
    EXPECT_EQ(kind("unexpected alert open"), "open alert");
    EXPECT_EQ(kind("invalid selector"), "selector");
    // A code without a type of its own keeps its name in front of the message, and only the first
    // message line remains: the session info after the line break is dropped.
    EXPECT_EQ(kind("element not interactable"), "element not interactable: detail");
    // The kind comes from the code alone: a message that names another kind changes nothing.
    EXPECT_EQ(kind("unknown error", "stale element reference: element is not attached"),
              "unknown error: stale element reference: element is not attached");
    EXPECT_EQ(kind("no such element", "unexpected alert open"), "element");
}

TEST_F(WebDriverTest, MissingChromedriverGivesNullAndThreeConsoleLines) {
    QTemporaryDir empty;
    locations::set_app_path_for_tests(empty.path());
    // The log folder is named through the app object, so the log lands there although the app path
    // now points elsewhere.
    logger::setup(app->file(QStringLiteral("static/log")), STDERR_FILENO);
    std::unique_ptr<browser::WebDriver> none;
    QStringList lines;
    {
        test_support::CapturedOutput output;
        none = browser::get_webdriver_instance();
        lines = output.messages();
    }
    // The app path is shared by the whole process, so it goes back before the checks and before
    // the empty folder is deleted.
    locations::set_app_path_for_tests(app->path());
    EXPECT_EQ(none, nullptr);
    const QString stars(48, QLatin1Char('*'));
    EXPECT_EQ(lines, QStringList({stars, QStringLiteral("连接浏览器失败"), stars}));
    // The console gets only the general notice; the cause and the traceback must be in the error
    // log.
    const QString log =
        QString::fromUtf8(test_support::read_bytes(app->file(QStringLiteral("static/log/error"))));
    EXPECT_TRUE(log.contains(QStringLiteral("chromedriver not found"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Traceback"))) << log.toStdString();
}

}  // namespace
