/*
 * Checks the page helpers of platforms::BaseDriver in a browser driven over WebDriver, with small
 * pages served from a loopback server. The suite shares one server, one application folder and one
 * browser session; before each test body a new BaseDriver is put around that session and /lookup
 * is loaded, so tests that need another page navigate there first. Most checks read the result
 * back from the page by script, through cookies or from a captured log. The pause scale, log
 * target and working folder belong to the whole process, which is why code that changes them puts
 * them back.
 */
#include "platforms/base_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <atomic>
#include <chrono>
#include <thread>

#include "browser/cookie_file.h"
#include "browser/webdriver_error.h"
#include "browser/webdriver_factory.h"
#include "core/error.h"
#include "core/log.h"
#include "core/os.h"
#include "core/pause.h"
#include "core/running_job.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"
#include "support/qt_print.h"

namespace {

using browser::Json;

// The div "first" stays hidden for good while "second", of the same class, is visible, and "late"
// shows only after 300 ms. The paragraph has no id, and there is no table or nav, so tests use
// those two names for elements that are missing.
const char* const kLookupPage = R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<p>正文</p>
<div class="item" id="first" style="display:none">一</div><div class="item" id="second">二</div>
<div id="late" style="display:none">迟到</div>
<script>setTimeout(function () { document.getElementById('late').style.display = 'block'; }, 300);</script>
</body></html>)";

// The script stands after the paragraph, so the paragraph is already in the document when the
// alert opens and a failed lookup of it can only be due to the alert.
const char* const kAlertPage = R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<p>公告之后的正文</p><script>alert('您有一条新公告');</script>
</body></html>)";

// Texts with every mix of quotes, to be found through quoted XPath literals.
const char* const kStepsPage = R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<i id="plain" title="普通 文本"></i><i id="single" title="it&#39;s"></i><i id="double" title="say &quot;hi&quot;"></i>
<i id="both" title="&#39;both&#39; &quot;kinds&quot;"></i><i id="doubled" title="a&#39;&#39;b&quot;"></i>
<i id="empty" title=""></i>
<input id="name" value="页面预填">
<div style="position:relative">
  <button id="covered" onclick="window.clicks = (window.clicks || 0) + 1">点我</button>
  <div style="position:absolute; top:0; left:0; width:300px; height:60px; background:#fff"></div>
</div>
<input type="file" id="file">
</body></html>)";

// One browser for the file; waits are scaled down with the pauses (30 s default -> 1.5 s).
class BaseDriverTest : public ::testing::Test {
  protected:
    // Runs once before the first test. The scale of 0.05 turns a 2 s limit into 100 ms, shorter
    // than the 300 ms that "late" stays hidden. The routes are registered before the server
    // starts, and release() hands the browser to a raw static pointer that TearDownTestSuite
    // deletes.
    static void SetUpTestSuite() {
        core::set_pause_scale_for_tests(0.05);
        app = new test_support::TestAppDir(false);
        server = new test_support::LoopbackServer();
        server->server().Get("/lookup", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kLookupPage, "text/html; charset=utf-8");
        });
        server->server().Get("/steps", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kStepsPage, "text/html; charset=utf-8");
        });
        server->server().Get("/alert", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kAlertPage, "text/html; charset=utf-8");
        });
        // An SVG document has no body element, so document.body is null there.
        server->server().Get("/nobody", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"(<svg xmlns="http://www.w3.org/2000/svg"></svg>)", "image/svg+xml");
        });
        server->start();
        driver = browser::get_webdriver_instance().release();
    }
    // The browser goes first, while the server it talked to still exists. The pause scale returns
    // to 1 because it would otherwise carry over to other suites in the same process.
    static void TearDownTestSuite() {
        delete driver;
        delete server;
        delete app;
        core::set_pause_scale_for_tests(1);
    }
    // A browser that did not start makes the test fail here instead of crashing on a null pointer.
    // Loading /lookup also restarts its 300 ms timer and discards whatever the previous test did
    // to the page.
    void SetUp() override {
        ASSERT_NE(driver, nullptr);
        page.emplace(*driver);
        driver->get(server->base() + QStringLiteral("/lookup"));
    }

    // Passes the element to the script by its WebDriver reference, so the browser resolves it to
    // the same node. An element without an id gives an empty string, which is how the paragraph of
    // /lookup is recognised.
    QString id_of(browser::WebElement element) {
        return QString::fromStdString(
            driver
                ->execute_script(QStringLiteral("return arguments[0].id"), Json::array({element.reference()}))
                .get<std::string>());
    }
    // The names come in the order the browser lists them, so callers sort before comparing.
    Json cookie_names() {
        Json names = Json::array();
        for (const Json& cookie : driver->get_cookies()) names.push_back(cookie["name"]);
        return names;
    }
    // Replaces the whole file; the bytes are flushed when the QFile goes out of scope. A failed
    // ASSERT leaves only this helper, so the calling test is marked as failed but runs on.
    void write_file(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // These live from SetUpTestSuite to TearDownTestSuite, across all tests of the suite, while
    // gtest builds a new fixture object for each test.
    static inline test_support::TestAppDir* app = nullptr;
    static inline test_support::LoopbackServer* server = nullptr;
    static inline browser::WebDriver* driver = nullptr;
    // Optional because it can be built only in SetUp, once the driver is known to exist.
    std::optional<platforms::BaseDriver> page;
};

TEST_F(BaseDriverTest, WaitingLookupReturnsTheFirstMatchOnceItShows) {
    // No limit is given, so the default of 30 s, scaled to 1.5 s, applies and leaves ample room
    // for the 300 ms delay.
    EXPECT_EQ(id_of(page->find_element_by_xpath(QStringLiteral("//div[@id=\"late\"]"))),
              QStringLiteral("late"));
    // The paragraph is visible from the start, so even a limit of 1 s, scaled to 50 ms, is enough.
    // The empty id is the expected one.
    EXPECT_EQ(id_of(page->find_element_by_xpath(QStringLiteral("//p"), 1)), QStringLiteral(""));
}

// The limit of 2 s is scaled to 100 ms. A hidden element and a missing one end in the same
// TimeoutError, so callers cannot tell them apart by the type.
TEST_F(BaseDriverTest, WaitingLookupTimesOutOnHiddenMissingOrHiddenFirstMatch) {
    // A visible second match does not end the wait while the first one stays hidden.
    for (const char* locator : {"//div[@id=\"first\"]", "//table", "//div[@class=\"item\"]"})
        EXPECT_THROW(page->find_element_by_xpath(QLatin1String(locator), 2), browser::TimeoutError)
            << locator;
}

// The hidden div is found, unlike in the waiting lookup. A malformed XPath gives an empty result
// just as a missing element does, so a typing mistake in a locator shows up as "not there" and not
// as an exception.
TEST_F(BaseDriverTest, ElementExistTestsPresenceOnly) {
    std::optional<browser::WebElement> hidden = page->element_exist(QStringLiteral("//div[@id=\"first\"]"));
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(id_of(*hidden), QStringLiteral("first"));
    EXPECT_FALSE(page->element_exist(QStringLiteral("//table")).has_value());
    EXPECT_FALSE(page->element_exist(QStringLiteral("//[broken")).has_value());
}

TEST_F(BaseDriverTest, ElementExistAnswersNothingOnAnOpenAlertAndThrowsOnlyForAGoneBrowser) {
    QTemporaryFile log_stream;
    ASSERT_TRUE(log_stream.open());
    // Sends the log to the temporary file, so the debug line written by the lookup can be read
    // back.
    logger::setup(app->file(QStringLiteral("static/log")), log_stream.handle());
    // A page that greets with an alert as it loads, as back-office notices do.
    driver->get(server->base() + QStringLiteral("/alert"));
    const std::optional<browser::WebElement> during_alert = page->element_exist(QStringLiteral("//p"));
    // The lookup's answer dismissed the alert: the page can be read again.
    const std::optional<browser::WebElement> after_alert = page->element_exist(QStringLiteral("//p"));
    // The log goes back to stderr before the checks, because the temporary file closes at the end
    // of the test and later tests would log to a dead handle.
    logger::setup(app->file(QStringLiteral("static/log")), STDERR_FILENO);

    EXPECT_FALSE(during_alert.has_value());
    EXPECT_TRUE(after_alert.has_value());
    const QString logged = QString::fromUtf8(test_support::read_bytes(log_stream.fileName()));
    // The empty result alone would look like a missing paragraph; the logged reason shows that the
    // alert caused it.
    EXPECT_TRUE(logged.contains(QStringLiteral(" - DEBUG - no element for //p: unexpected alert open")))
        << logged.toStdString();

    // A browser that has gone away is an error, not a missing element.
    std::unique_ptr<browser::WebDriver> gone = browser::get_webdriver_instance();
    // This browser is a second one, since quitting the shared session would break the tests that
    // follow.
    ASSERT_NE(gone, nullptr);
    platforms::BaseDriver gone_page(*gone);
    gone->quit();
    EXPECT_THROW(gone_page.element_exist(QStringLiteral("//p")), browser::WebDriverError);
}

// XPath 1.0 has no escape for a quote inside a literal. Text with one kind of quote can be wrapped
// in the other kind, but text with both, such as 'both' "kinds", has to be put together from
// pieces. Each case is looked up in the page, so the literal is judged by what it matches and not
// by how it is written.
TEST_F(BaseDriverTest, XPathLiteralQuotesEveryMixOfQuotes) {
    driver->get(server->base() + QStringLiteral("/steps"));
    struct Case {
        QString text;
        const char* id;  // nullptr: nothing may match
    };
    // The titles in the page spell the same texts with HTML entities. Pasted between plain quotes,
    // the last two would change the query: x' or '1'='1 inside single quotes makes the condition
    // true for every i element.
    const Case cases[] = {
        {QStringLiteral("普通 文本"), "plain"},
        {QStringLiteral("it's"), "single"},
        {QStringLiteral("say \"hi\""), "double"},
        {QStringLiteral("'both' \"kinds\""), "both"},
        {QStringLiteral("a''b\""), "doubled"},
        {QString(), "empty"},
        // Outside text that tries to widen the locator stays one literal.
        {QStringLiteral("x' or '1'='1"), nullptr},
        {QStringLiteral("\"] | //i | //*[\""), nullptr},
    };
    for (const Case& c : cases) {
        // The literal is placed straight after the equals sign, so xpath_literal has to supply the
        // quotes itself.
        const QString locator =
            QStringLiteral("//i[@title=") + platforms::BaseDriver::xpath_literal(c.text) + QLatin1Char(']');
        const std::optional<browser::WebElement> found = page->element_exist(locator);
        if (!c.id) {
            EXPECT_FALSE(found.has_value()) << locator.toStdString();
            continue;
        }
        // ASSERT rather than EXPECT, because the next line dereferences the result.
        ASSERT_TRUE(found.has_value()) << locator.toStdString();
        EXPECT_EQ(id_of(*found), QLatin1String(c.id)) << locator.toStdString();
    }
}

TEST_F(BaseDriverTest, StepHelpersTypeClickAndUpload) {
    driver->get(server->base() + QStringLiteral("/steps"));
    // The input starts with text of its own, so an exact match on the new title proves that the
    // old text was removed and not typed after.
    page->clear_and_type(QStringLiteral("//input[@id=\"name\"]"), QStringLiteral("新标题"));
    EXPECT_EQ(driver->execute_script(QStringLiteral("return document.getElementById('name').value")),
              Json("新标题"));

    // The overlay takes a native click; the page's own click reaches the button.
    const QString covered = QStringLiteral("//button[@id=\"covered\"]");
    // A white box of 300 by 60 pixels lies over the button, and WebDriver refuses a click that
    // another element would receive.
    EXPECT_THROW(driver->find_element(browser::By::XPath, covered).click(), browser::WebDriverError);
    page->click_by_script(covered);
    // The counter starts unset and each click adds one, so 1 means that the refused click never
    // reached the button and the script's click arrived once.
    EXPECT_EQ(driver->execute_script(QStringLiteral("return window.clicks")), Json(1));

    // A path relative to the working folder reaches the input as the whole path.
    write_file(app->file(QStringLiteral("cover.png")), "封面字节");
    // The working folder belongs to the whole process, so it is changed only around the upload and
    // put back before the result is checked.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(app->path());
    page->upload_file(QStringLiteral("//input[@type=\"file\"]"), QStringLiteral("cover.png"));
    QDir::setCurrent(previous);
    // The size is compared in bytes: the four characters take three bytes each in UTF-8, so the
    // browser should report 12.
    EXPECT_EQ(driver->execute_script(QStringLiteral(
                  "var f = document.getElementById('file').files[0]; return [f.name, f.size];")),
              Json::array({"cover.png", QByteArray("封面字节").size()}));

    // All three helpers report a missing element as NoSuchElementError, not as the TimeoutError
    // that a waiting lookup ends in.
    for (const QString& missing : {QStringLiteral("//input[@id=\"none\"]"), QStringLiteral("//nav")}) {
        EXPECT_THROW(page->clear_and_type(missing, QStringLiteral("x")), browser::NoSuchElementError);
        EXPECT_THROW(page->click_by_script(missing), browser::NoSuchElementError);
        EXPECT_THROW(page->upload_file(missing, app->file(QStringLiteral("cover.png"))),
                     browser::NoSuchElementError);
    }
}

TEST_F(BaseDriverTest, LongStepsTellTheStatusLineWhereTheJobIs) {
    using Wait = browser::WebElement (platforms::BaseDriver::*)(const QString&, double);
    // Holds one waiting helper, the step text expected while it waits and the text expected after
    // it has succeeded. Only the upload wait changes its text at the end; the login wait leaves it
    // as it was.
    struct Case {
        Wait wait;
        QString step;
        QString after;
    };
    const std::vector<Case> cases = {
        {&platforms::BaseDriver::wait_for_upload, QStringLiteral("等待上传完成"), QStringLiteral("上传完成")},
        {&platforms::BaseDriver::wait_for_manual_login, QStringLiteral("等待手动登录"),
         QStringLiteral("等待手动登录")},
    };
    // Gives the step and wait limit of the single running job. With no job or several it gives an
    // empty text and -1, a pair that matches none of the expected ones, so sampling before the job
    // has registered does no harm.
    const auto step_shown = [] {
        const std::vector<core::JobView> jobs = core::running_jobs();
        return jobs.size() == 1 ? std::make_pair(jobs[0].step, jobs[0].wait_limit)
                                : std::make_pair(QString(), -1);
    };
    for (const Case& c : cases) {
        // Both flags are set on the job thread and are atomic because the main thread polls one of
        // them during the run. The plain string step_after needs no lock, as it is read only after
        // join().
        std::atomic<bool> timed_out = false;
        std::atomic<bool> ended = false;
        QString step_after;
        // The job runs on a thread of its own, as publish jobs do, so this thread can watch the status line.
        std::thread job([&] {
            // The job is listed for as long as this object lives, so it leaves the list when the
            // thread function returns.
            const core::RunningJob running(core::JobKind::publish, QStringLiteral("测试平台"));
            // There is no nav element, so this wait lasts its full 30 s, scaled to 1.5 s. That
            // gives the main thread some 300 polls, 5 ms apart, to catch the waiting step. The
            // second wait finds a visible element and shows the step after success.
            try {
                (*page.*c.wait)(QStringLiteral("//nav"), 30);
            } catch (const browser::TimeoutError&) {
                timed_out = true;
            }
            (*page.*c.wait)(QStringLiteral("//div[@id=\"second\"]"), 30);
            step_after = step_shown().first;
            ended = true;
        });
        bool seen_waiting = false;
        // The loop reads only the job list, so the browser is used by one thread at a time. The
        // limit compared is 30, the value passed in and not the scaled one, and a single hit is
        // enough.
        while (!ended) {
            seen_waiting = seen_waiting || step_shown() == std::make_pair(c.step, 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        job.join();
        EXPECT_TRUE(seen_waiting) << c.step.toStdString();
        EXPECT_TRUE(timed_out) << c.step.toStdString();
        EXPECT_EQ(step_after, c.after);
    }
    // The jobs ended with their threads, so none may be left before a new one starts on this
    // thread.
    EXPECT_TRUE(core::running_jobs().empty());

    const core::RunningJob running(core::JobKind::publish, QStringLiteral("测试平台"));
    driver->get(server->base() + QStringLiteral("/steps"));
    write_file(app->file(QStringLiteral("clip.mp4")), "视频字节");
    page->upload_video(QStringLiteral("//input[@type=\"file\"]"), app->file(QStringLiteral("clip.mp4")));
    // Starting a video upload names the step with a limit of 0, as there is no wait to count down
    // here.
    EXPECT_EQ(step_shown(), std::make_pair(QStringLiteral("上传视频"), 0));
    EXPECT_EQ(driver->execute_script(QStringLiteral("return document.getElementById('file').files[0].name")),
              Json("clip.mp4"));
}

TEST_F(BaseDriverTest, OptionalStepLogsItsFailureAtDebugLevelAndGoesOn) {
    QTemporaryFile log_stream;
    ASSERT_TRUE(log_stream.open());
    logger::setup(app->file(QStringLiteral("static/log")), log_stream.handle());
    bool ran = false;
    // /lookup opens no alert, so dismissing one throws. optional_step has to catch that and
    // return, or the next step would never run.
    page->optional_step(QStringLiteral("没有的对话框"), [&] { driver->dismiss_alert(); });
    page->optional_step(QStringLiteral("照常"), [&] { ran = true; });
    logger::setup(app->file(QStringLiteral("static/log")), STDERR_FILENO);

    EXPECT_TRUE(ran);
    const QString logged = QString::fromUtf8(test_support::read_bytes(log_stream.fileName()));
    EXPECT_TRUE(logged.contains(QStringLiteral(" - DEBUG - 没有的对话框 skipped: no such alert")))
        << logged.toStdString();
    // A step that succeeds leaves no trace in the log, and a skipped one creates no error log.
    EXPECT_FALSE(logged.contains(QStringLiteral("照常")));
    EXPECT_FALSE(QFile::exists(app->file(QStringLiteral("static/log/error"))));
}

TEST_F(BaseDriverTest, AddCookiesReplaysSixMembersOrLeavesTheBrowserAlone) {
    const QString path = browser::cookie_file_path(QStringLiteral("toutiao_"), 3);
    // The first cookie has an expiry and a same-site setting, the second has neither, so the
    // replay is tested both with members to drop and without.
    const Json saved = Json::parse(R"([
        {"domain": "127.0.0.1", "expiry": 4102444800, "httpOnly": true, "name": "sid", "path": "/",
         "sameSite": "Strict", "secure": false, "value": "s1"},
        {"domain": "127.0.0.1", "httpOnly": false, "name": "lang", "path": "/lookup", "secure": false,
         "value": "zh"}])");
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;  // nothing: no file
        bool result;
        Json names_after;
    };
    // A false result means there was nothing usable to read, and "keep" must survive it. An empty
    // array counts as read and gives true, yet also leaves "keep" in place; only real cookies
    // replace what the browser holds. The third case is stored without os::protect, so it cannot
    // be opened.
    const Case cases[] = {
        {"no file", std::nullopt, false, {"keep"}},
        {"zero-length file", QByteArray(), false, {"keep"}},
        {"file this user cannot open", QByteArray(R"([{"name": "x"}])"), false, {"keep"}},
        {"empty array", os::protect("[]"), true, {"keep"}},
        {"two cookies", os::protect(browser::cookie_file_text(saved)), true, {"sid", "lang"}},
    };
    for (const Case& c : cases) {
        // Each case starts with the one cookie "keep" and no file, so nothing from the case before
        // can decide the outcome.
        driver->delete_all_cookies();
        driver->add_cookie({{"name", "keep"}, {"value", "1"}});
        QFile::remove(path);
        if (c.stored) write_file(path, *c.stored);
        EXPECT_EQ(page->add_cookies(path), c.result) << c.name;
        Json names = cookie_names();
        std::sort(names.begin(), names.end());
        Json expected = c.names_after;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.name;
    }
    // Replayed cookies carry exactly the saved members, without expiry or same-site setting.
    for (const Json& cookie : driver->get_cookies()) {
        EXPECT_FALSE(cookie.contains("expiry")) << cookie.dump();
        // The last case left "sid" and "lang" in the browser, at index 0 and 1 of the saved array.
        // "lang" is listed although its path is /lookup, because that is the page currently open.
        const Json& source = saved[cookie["name"] == "sid" ? 0 : 1];
        for (const char* member : {"domain", "name", "value", "path", "httpOnly", "secure"})
            EXPECT_EQ(cookie[member], source[member]) << member;
    }
}

TEST_F(BaseDriverTest, AddCookiesPassesBadContentOnToTheCaller) {
    const QString path = browser::cookie_file_path(QStringLiteral("toutiao_"), 4);
    // The contents are an object instead of an array, text that is not JSON, and a cookie without
    // a path. All are stored protected, so they open correctly and fail only when they are
    // interpreted, which throws instead of returning false.
    const QByteArray contents[] = {
        "{}",
        "not json",
        R"([{"domain": "127.0.0.1", "name": "a", "value": "1", "httpOnly": false, "secure": false}])",
    };
    for (const QByteArray& content : contents) {
        write_file(path, os::protect(content));
        EXPECT_THROW(page->add_cookies(path), core::Error) << content.toStdString();
    }
    // This cookie is complete, but its domain is not that of the open page, so the refusal comes
    // from the browser and has the WebDriver error type.
    write_file(path,
               os::protect(R"([{"domain": "elsewhere.example", "name": "a", "value": "1", "path": "/", )"
                           R"("httpOnly": false, "secure": false}])"));
    EXPECT_THROW(page->add_cookies(path), browser::WebDriverError);
}

TEST_F(BaseDriverTest, ShowMessageKeepsOneBannerAndEchoesEachMessage) {
    test_support::CapturedOutput output;
    page->show_message(QStringLiteral("第一条"));
    page->show_message(QStringLiteral("<b id=\"bold\">第二条</b>"));
    // Reads everything in one script: the number of banners, the text, the place as first child of
    // the body, the colour, the height and whether the markup became an element. One banner
    // holding the second text shows that the second call reused the first banner.
    const Json banner = driver->execute_script(QStringLiteral(
        "var banners = document.querySelectorAll('#xr_message_container');"
        "return [banners.length, banners[0].textContent, document.body.firstElementChild === banners[0],"
        " getComputedStyle(banners[0]).backgroundColor, banners[0].offsetHeight, "
        "!!document.getElementById('bold')];"));
    // The message is shown as text: markup in it does not become part of the page.
    EXPECT_EQ(banner, Json::array({1, "<b id=\"bold\">第二条</b>", true, "rgb(229, 249, 231)", 40, false}));
    EXPECT_EQ(output.messages(),
              QStringList({QStringLiteral("第一条"), QStringLiteral("<b id=\"bold\">第二条</b>")}));
}

TEST_F(BaseDriverTest, ShowMessageOnAPageWithoutBodyIsAScriptError) {
    // Without a body there is nothing to attach the banner to, so the script fails in the browser
    // and the caller gets that as an exception.
    driver->get(server->base() + QStringLiteral("/nobody"));
    EXPECT_THROW(page->show_message(QStringLiteral("无处显示")), browser::ScriptError);
}

}  // namespace
