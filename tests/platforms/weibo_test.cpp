#include "platforms/weibo.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryFile>

#include "browser/cookie_file.h"
#include "browser/webdriver_error.h"
#include "browser/webdriver_factory.h"
#include "core/db.h"
#include "core/log.h"
#include "core/pause.h"
#include "platforms/failure_evidence.h"
#include "platforms/platform_catalogue.h"
#include "sites/accounts.h"
#include "sites/qt_print.h"
#include "sites/weibo_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

const QString kUser = QStringLiteral("weibo_user@example.cn");
const QString kPassword = QStringLiteral("Pw-9f2k!x");
const QString kCheckPrompt = QStringLiteral("新浪微博 如果需要安全验证，请手动操作");
const QString kLoggedIn = QStringLiteral("新浪微博：授权登录成功");

QString line(const char* what, const QString& title) {
    return QStringLiteral("新浪微博") + QString::fromUtf8(what) + title;
}

class WeiboTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        site.set_credentials(kUser.toStdString(), kPassword.toStdString());
        site.start();
        app.write_hosts(site.base());
        log_stream.open();
        logger::setup(app.file(QStringLiteral("static/log")), log_stream.handle());
        account = sites::make_account(QStringLiteral("weibo"), kUser, kPassword);
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    QString cookie_path() const { return browser::cookie_file_path(QStringLiteral("weibo_"), account.id); }
    void save_cookie(const std::string& value) {
        Json cookie = site.session_cookie();
        cookie["value"] = value;
        browser::save_cookie_file(cookie_path(), Json::array({cookie}));
    }
    qint64 stored_expiry() const {
        return db::setting_account_select(account.gid).at(QStringLiteral("weibo")).cookie_expired_at;
    }
    VideoItem item(const QString& title) {
        VideoItem video;
        video.video_title = title;
        video.video_path = app.file(QStringLiteral("w.mp4"));
        QFile file(video.video_path);
        file.open(QIODevice::WriteOnly);
        file.write("weibo video bytes");
        return video;
    }
    std::pair<bool, QStringList> publish(const std::vector<VideoItem>& items) {
        const platforms::PublishJob* job = platforms::find_publish_job(QStringLiteral("publish_weibo_video"));
        if (!job) return {false, {QStringLiteral("publish_weibo_video is not registered")}};
        test_support::CapturedOutput output;
        const bool result = (*job)(account.gid, account, items);
        console = output.text();
        return {result, output.messages()};
    }
    // Every file under static/log (the daily log and any failure snapshot) and the log stream.
    QStringList places_holding(const QString& secret) {
        QStringList found;
        const QByteArray needle = secret.toUtf8();
        QDirIterator files(app.file(QStringLiteral("static/log")), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (test_support::read_bytes(path).contains(needle)) found << path;
        }
        if (test_support::read_bytes(log_stream.fileName()).contains(needle))
            found << QStringLiteral("log stream");
        if (console.contains(secret)) found << QStringLiteral("console");
        return found;
    }

    test_support::TestAppDir app;
    sites::WeiboSite site;
    QTemporaryFile log_stream;
    AccountRecord account;
    QString console;
};

TEST_F(WeiboTest, SavedCookiesPostTheWholeTextUnderATitleCutTo28CharactersWithoutTypingThePassword) {
    site.set_notice_layer(true);
    save_cookie(site.session_cookie()["value"]);
    // 30 characters, two of them outside the basic plane: a byte or UTF-16 count would cut elsewhere.
    const QString title = QStringLiteral("微博视频🎬标题很长很长很长很长很长很长很长很长很长很长很🎥尾");
    ASSERT_EQ(title.toUcs4().size(), 30);
    const auto [result, messages] = publish({item(title)});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({line("开始发布视频：", title), line("发布视频成功：", title)}));
    EXPECT_TRUE(site.posted_usernames().empty());
    const nlohmann::json posted = site.submission();
    EXPECT_EQ(QString::fromStdString(posted["text"]), title);
    EXPECT_EQ(QString::fromStdString(posted["title"]),
              QStringLiteral("微博视频🎬标题很长很长很长很长很长很长很长很长很长很长很"));
    EXPECT_EQ(posted["video"], "w.mp4");
    EXPECT_EQ(posted["notice_closed"], true);
}

TEST_F(WeiboTest, PasswordLoginReturnsToWeiboSavesTheCookiesAndTrustsThemForOneDay) {
    core::set_pause_scale_for_tests(0.05);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const VideoItem video = item(QStringLiteral("登录后发布"));
    const auto [result, messages] = publish({video});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({kCheckPrompt, kLoggedIn, line("开始发布视频：", video.video_title),
                                     line("发布视频成功：", video.video_title)}));
    EXPECT_EQ(site.posted_usernames(), std::vector<std::string>({kUser.toStdString()}));
    EXPECT_EQ(site.login_count(), 1);
    EXPECT_EQ(QString::fromStdString(site.login_return_address()), site.base());
    const std::optional<Json> saved = browser::read_cookie_file(cookie_path());
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0]["value"], site.session_cookie()["value"]);
    const qint64 day = 24 * 3600;
    EXPECT_GE(stored_expiry(), before + day);
    EXPECT_LE(stored_expiry(), QDateTime::currentSecsSinceEpoch() + day);
    EXPECT_EQ(site.submission()["title"], "登录后发布");
    EXPECT_TRUE(places_holding(kPassword).isEmpty()) << places_holding(kPassword).join(' ').toStdString();
}

TEST_F(WeiboTest, StaleCookiesAndAWrongPasswordEndTheJobBeforeItsFirstItemWithNothingSaved) {
    core::set_pause_scale_for_tests(0.05);
    save_cookie("expired-session");
    const QByteArray stale = test_support::read_bytes(cookie_path());
    db::setting_account_update_cookie_expired_time(account.id, 2);
    const qint64 expiry = stored_expiry();
    const QString typed = QStringLiteral("Wrong-7q3z");
    account.password = typed;
    const auto [result, messages] = publish({item(QStringLiteral("不会发布"))});

    EXPECT_FALSE(result);
    EXPECT_EQ(messages, QStringList({kCheckPrompt}));
    EXPECT_EQ(site.posted_usernames(), std::vector<std::string>({kUser.toStdString()}));
    EXPECT_EQ(site.login_count(), 0);
    EXPECT_EQ(test_support::read_bytes(cookie_path()), stale);
    EXPECT_EQ(stored_expiry(), expiry);
    EXPECT_TRUE(site.uploads().empty());
    EXPECT_TRUE(places_holding(typed).isEmpty()) << places_holding(typed).join(' ').toStdString();
}

// The login page keeps typed values in its source, as page frameworks do; a snapshot taken there must not.
TEST_F(WeiboTest, ASnapshotOfTheLoginPageMasksThePassword) {
    core::set_pause_scale_for_tests(0.002);
    site.set_security_check(true);
    account.password = QStringLiteral("Snap-5t8w");
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(true);
    ASSERT_TRUE(driver);
    platforms::Weibo page(*platforms::find_platform(QStringLiteral("weibo")), *driver, account);
    EXPECT_THROW(page.password_login(), browser::TimeoutError);
    ASSERT_TRUE(driver->page_source().contains(account.password)) << "the stand-in no longer shows the fault";

    const QString evidence = platforms::save_failure_evidence(*driver, QStringLiteral("weibo"), account.id);
    EXPECT_TRUE(evidence.contains(QStringLiteral(".html"))) << evidence.toStdString();
    EXPECT_TRUE(places_holding(account.password).isEmpty())
        << places_holding(account.password).join(' ').toStdString();
}

}  // namespace
