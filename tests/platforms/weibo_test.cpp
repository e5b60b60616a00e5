#include "platforms/pages/weibo.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QTemporaryFile>

#include "browser/webdriver_error.h"
#include "platforms/failure_evidence.h"
#include "sites/sina_login_site.h"
#include "sites/weibo_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

const QString kWeiboUser = QStringLiteral("weibo_user@example.cn");
const QString kWeiboPassword = QStringLiteral("Pw-9f2k!x");
const QString kCheckPrompt = QStringLiteral("新浪微博 如果需要安全验证，请手动操作");
const QString kWeiboLoggedIn = QStringLiteral("新浪微博：授权登录成功");

class WeiboTest : public test_support::PublisherTest<sites::WeiboSite, platforms::Weibo> {
  protected:
    void SetUp() override {
        PublisherTest::SetUp();
        // The login is on the Sina login site, a host of its own; Weibo itself has no login form.
        sina.start();
        app.write_hosts(site.base(), {{QStringLiteral("sina_login"), sina.base()}});
        sina.set_credentials(kWeiboUser.toStdString(), kWeiboPassword.toStdString());
        account.username = kWeiboUser;
        account.password = kWeiboPassword;
        // The whole log, every level, where the test can read it.
        ASSERT_TRUE(log_stream.open());
        logger::setup(app.file(QStringLiteral("static/log")), log_stream.handle());
    }

    void save_cookie(const std::string& value) {
        browser::Json cookie = site.session_cookie();
        cookie["value"] = value;
        browser::save_cookie_file(cookie_path(), browser::Json::array({cookie}));
    }
    // Where the secret shows up: files under static/log (the daily log, failure snapshots), the log stream
    // and the console text given.
    QStringList places_holding(const QString& secret, const QString& console_text) {
        QStringList found;
        const QByteArray needle = secret.toUtf8();
        QDirIterator files(app.file(QStringLiteral("static/log")), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (test_support::read_bytes(path).contains(needle)) found << path;
        }
        if (test_support::read_bytes(log_stream.fileName()).contains(needle)) found << QStringLiteral("log");
        if (console_text.contains(secret)) found << QStringLiteral("console");
        return found;
    }

    sites::SinaLoginSite sina;
    QTemporaryFile log_stream;
};

TEST_F(WeiboTest, SavedCookiesPostTheWholeTextUnderATitleCutTo28CharactersWithoutTypingThePassword) {
    site.set_notice_layer(true);
    save_login_cookies();
    // 30 characters, two of them outside the basic plane: a byte or UTF-16 count would cut elsewhere.
    const QString title = QStringLiteral("微博视频🎬标题很长很长很长很长很长很长很长很长很长很长很🎥尾");
    ASSERT_EQ(title.toUcs4().size(), 30);
    auto weibo = page();
    const QStringList lines = console([&] {
        weibo->to_home();
        EXPECT_TRUE(weibo->publish_video(title, title, item(QStringLiteral("w"), title).video_path));
    });

    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(sina.posted_usernames().empty());
    const nlohmann::json posted = site.submission();
    EXPECT_EQ(QString::fromStdString(posted["text"]), title);
    EXPECT_EQ(QString::fromStdString(posted["title"]),
              QStringLiteral("微博视频🎬标题很长很长很长很长很长很长很长很长很长很长很"));
    EXPECT_EQ(posted["video"], "w.mp4");
    EXPECT_EQ(posted["notice_closed"], true);
}

TEST_F(WeiboTest, PasswordLoginOnTheSinaSiteReturnsToWeiboSavesTheCookiesAndTrustsThemForOneDay) {
    // The 30 s wait, scaled, must leave the stand-in time to answer the login.
    core::set_pause_scale_for_tests(0.05);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    auto weibo = page();
    const QStringList lines = console([&] { weibo->to_home(); });

    EXPECT_EQ(lines, QStringList({kCheckPrompt, kWeiboLoggedIn}));
    EXPECT_EQ(sina.posted_usernames(), std::vector<std::string>({kWeiboUser.toStdString()}));
    EXPECT_EQ(sina.login_count(), 1);
    EXPECT_EQ(QString::fromStdString(sina.login_return_address()), site.base());
    const std::optional<browser::Json> saved = browser::read_cookie_file(cookie_path());
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0]["value"], site.session_cookie()["value"]);
    expect_trusted_for_days(before, 1);
    EXPECT_TRUE(places_holding(kWeiboPassword, lines.join('\n')).isEmpty());
}

// The publish job in a headless browser of its own, as the operator runs it.
TEST_F(WeiboTest, StaleCookiesAndAWrongPasswordEndTheJobBeforeItsFirstItemWithNothingSaved) {
    save_cookie("expired-session");
    const QByteArray stale = test_support::read_bytes(cookie_path());
    store::setting_account_update_cookie_expired_time(account.id, 2);
    const qint64 expiry = stored_expiry();
    const QString typed = QStringLiteral("Wrong-7q3z");
    account.password = typed;
    const auto [result, lines] = run_publish_job({item(QStringLiteral("w"), QStringLiteral("不会发布"))});

    EXPECT_FALSE(result);
    EXPECT_EQ(lines,
              QStringList(
                  {kCheckPrompt,
                   QStringLiteral("新浪微博发布视频失败：不会发布（登录失效，未能进入后台，请重新授权）")}));
    EXPECT_EQ(sina.posted_usernames(), std::vector<std::string>({kWeiboUser.toStdString()}));
    EXPECT_EQ(sina.login_count(), 0);
    EXPECT_EQ(test_support::read_bytes(cookie_path()), stale);
    EXPECT_EQ(stored_expiry(), expiry);
    EXPECT_TRUE(site.uploads().empty());
    const QStringList leaks = places_holding(typed, lines.join('\n'));
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join(' ').toStdString();
}

// The login page keeps typed values in its source, as page frameworks do; a snapshot taken there must not.
TEST_F(WeiboTest, ASnapshotOfTheLoginPageMasksThePassword) {
    sina.set_security_check(true);
    auto weibo = page();
    const QStringList lines = console([&] { EXPECT_THROW(weibo->password_login(), browser::TimeoutError); });
    ASSERT_TRUE(browser().page_source().contains(kWeiboPassword)) << "the stand-in no longer shows the fault";

    const QString evidence =
        platforms::save_failure_evidence(browser(), platform->tag, account.id).description;
    EXPECT_TRUE(evidence.contains(QStringLiteral(".html"))) << evidence.toStdString();
    const QStringList leaks = places_holding(kWeiboPassword, lines.join('\n'));
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join(' ').toStdString();
}

}  // namespace
