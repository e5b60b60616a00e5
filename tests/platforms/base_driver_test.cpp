#include "platforms/base_driver.h"

#include <gtest/gtest.h>

#include <QFile>

#include "browser/cookie_file.h"
#include "browser/webdriver_error.h"
#include "browser/webdriver_factory.h"
#include "core/error.h"
#include "core/pause.h"
#include "core/platform.h"
#include "sites/qt_print.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"

namespace {

using browser::Json;

const char* const kLookupPage = R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<p>正文</p>
<div class="item" id="first" style="display:none">一</div><div class="item" id="second">二</div>
<div id="late" style="display:none">迟到</div>
<script>setTimeout(function () { document.getElementById('late').style.display = 'block'; }, 300);</script>
</body></html>)";

// One browser for the file; waits are scaled down with the pauses (30 s default -> 1.5 s).
class BaseDriverTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        core::set_pause_scale_for_tests(0.05);
        app = new test_support::TestAppDir(false);
        server = new test_support::LoopbackServer();
        server->server().Get("/lookup", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kLookupPage, "text/html; charset=utf-8");
        });
        server->server().Get("/nobody", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"(<svg xmlns="http://www.w3.org/2000/svg"></svg>)", "image/svg+xml");
        });
        server->start();
        driver = browser::get_webdriver_instance().release();
    }
    static void TearDownTestSuite() {
        delete driver;
        delete server;
        delete app;
        core::set_pause_scale_for_tests(1);
    }
    void SetUp() override {
        ASSERT_NE(driver, nullptr);
        page.emplace(*driver);
        driver->get(server->base() + QStringLiteral("/lookup"));
    }

    QString id_of(browser::WebElement element) {
        return QString::fromStdString(
            driver
                ->execute_script(QStringLiteral("return arguments[0].id"), Json::array({element.reference()}))
                .get<std::string>());
    }
    Json cookie_names() {
        Json names = Json::array();
        for (const Json& cookie : driver->get_cookies()) names.push_back(cookie["name"]);
        return names;
    }
    void write_file(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static inline test_support::TestAppDir* app = nullptr;
    static inline test_support::LoopbackServer* server = nullptr;
    static inline browser::WebDriver* driver = nullptr;
    std::optional<platforms::BaseDriver> page;
};

TEST_F(BaseDriverTest, WaitingLookupReturnsTheFirstMatchOnceItShows) {
    EXPECT_EQ(id_of(page->find_element_by_xpath(QStringLiteral("//div[@id=\"late\"]"))),
              QStringLiteral("late"));
    EXPECT_EQ(id_of(page->find_element_by_xpath(QStringLiteral("//p"), 1)), QStringLiteral(""));
}

TEST_F(BaseDriverTest, WaitingLookupTimesOutOnHiddenMissingOrHiddenFirstMatch) {
    // A visible second match does not end the wait while the first one stays hidden.
    for (const char* locator : {"//div[@id=\"first\"]", "//table", "//div[@class=\"item\"]"})
        EXPECT_THROW(page->find_element_by_xpath(QLatin1String(locator), 2), browser::TimeoutError)
            << locator;
}

TEST_F(BaseDriverTest, ElementExistTestsPresenceOnly) {
    std::optional<browser::WebElement> hidden = page->element_exist(QStringLiteral("//div[@id=\"first\"]"));
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(id_of(*hidden), QStringLiteral("first"));
    EXPECT_FALSE(page->element_exist(QStringLiteral("//table")).has_value());
    EXPECT_FALSE(page->element_exist(QStringLiteral("//[broken")).has_value());
}

TEST_F(BaseDriverTest, AddCookiesReplaysSixMembersOrLeavesTheBrowserAlone) {
    const QString path = browser::cookie_file_path(QStringLiteral("toutiao"), 3);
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
    const Case cases[] = {
        {"no file", std::nullopt, false, {"keep"}},
        {"zero-length file", QByteArray(), false, {"keep"}},
        {"file this user cannot open", QByteArray(R"([{"name": "x"}])"), false, {"keep"}},
        {"empty array", platform::protect("[]"), true, {"keep"}},
        {"two cookies", platform::protect(browser::cookie_file_text(saved)), true, {"sid", "lang"}},
    };
    for (const Case& c : cases) {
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
        const Json& source = saved[cookie["name"] == "sid" ? 0 : 1];
        for (const char* member : {"domain", "name", "value", "path", "httpOnly", "secure"})
            EXPECT_EQ(cookie[member], source[member]) << member;
    }
}

TEST_F(BaseDriverTest, AddCookiesPassesBadContentOnToTheCaller) {
    const QString path = browser::cookie_file_path(QStringLiteral("toutiao"), 4);
    const QByteArray contents[] = {
        "{}",
        "not json",
        R"([{"domain": "127.0.0.1", "name": "a", "value": "1", "httpOnly": false, "secure": false}])",
    };
    for (const QByteArray& content : contents) {
        write_file(path, platform::protect(content));
        EXPECT_THROW(page->add_cookies(path), core::Error) << content.toStdString();
    }
    write_file(
        path, platform::protect(R"([{"domain": "elsewhere.example", "name": "a", "value": "1", "path": "/", )"
                                R"("httpOnly": false, "secure": false}])"));
    EXPECT_THROW(page->add_cookies(path), browser::WebDriverError);
}

TEST_F(BaseDriverTest, ShowMessageKeepsOneBannerAndEchoesEachMessage) {
    test_support::CapturedOutput output;
    page->show_message(QStringLiteral("第一条"));
    page->show_message(QStringLiteral("<b id=\"bold\">第二条</b>"));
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
    driver->get(server->base() + QStringLiteral("/nobody"));
    EXPECT_THROW(page->show_message(QStringLiteral("无处显示")), browser::ScriptError);
}

}  // namespace
