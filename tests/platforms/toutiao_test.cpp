#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "browser/cookie_file.h"
#include "core/db.h"
#include "core/log.h"
#include "core/pause.h"
#include "core/platform.h"
#include "platforms/platform_catalogue.h"
#include "sites/accounts.h"
#include "sites/browser_processes.h"
#include "sites/qt_print.h"
#include "sites/toutiao_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

const QString kPrompt = QStringLiteral("今日头条：登录状态失效，请在60秒内手动登录");
const QString kLoggedIn = QStringLiteral("今日头条 授权登录成功");

QString line(const char* what, const QString& title) {
    return QStringLiteral("今日头条") + QString::fromUtf8(what) + title;
}

// Each case runs the registered job, which starts its own headless browser, against a fresh stand-in.
class ToutiaoJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        site.start();
        app.write_hosts(site.base());
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
        account = sites::make_account(QStringLiteral("toutiao"));
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    QString cookie_path() const { return browser::cookie_file_path(QStringLiteral("toutiao_"), account.id); }
    void save_login_cookies() {
        browser::save_cookie_file(cookie_path(), Json::array({site.session_cookie()}));
    }
    qint64 stored_expiry() const {
        return db::setting_account_select(account.gid).at(QStringLiteral("toutiao")).cookie_expired_at;
    }

    QString media(const QString& name, const QByteArray& bytes) {
        const QString path = app.file(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    VideoItem item(const QString& stem, const QString& title, const QString& desc, int original) {
        VideoItem video;
        video.video_title = title;
        video.video_desc = desc;
        video.video_path = media(stem + QStringLiteral(".mp4"), "video bytes of " + stem.toUtf8());
        video.image_path = media(stem + QStringLiteral(".jpg"), "cover bytes of " + stem.toUtf8());
        video.original = original;
        video.keys = {QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")};
        return video;
    }

    // Runs publish_toutiao_video and gives its result and the console messages it printed.
    std::pair<bool, QStringList> publish(const std::vector<VideoItem>& items) {
        const platforms::PublishJob* job =
            platforms::find_publish_job(QStringLiteral("publish_toutiao_video"));
        if (!job) return {false, {QStringLiteral("publish_toutiao_video is not registered")}};
        test_support::CapturedOutput output;
        const bool result = (*job)(account.gid, account, items);
        return {result, output.messages()};
    }

    test_support::TestAppDir app;
    sites::ToutiaoSite site;
    AccountRecord account;
};

TEST_F(ToutiaoJobTest, PublishesEveryItemWithSavedCookies) {
    site.set_alert_on_upload_form(true);
    site.set_resolution_dialog(true);
    save_login_cookies();
    const std::vector<VideoItem> items = {
        item(QStringLiteral("a"), QStringLiteral("第一条 \"视频\" <原创>"), QStringLiteral("简介一\n第二行"),
             2),
        item(QStringLiteral("b"), QStringLiteral("第二条视频"), QStringLiteral("简介二"), 0),
    };
    const auto [result, messages] = publish(items);

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({line("开始发布视频：", items[0].video_title),
                                     line("发布视频成功：", items[0].video_title),
                                     line("开始发布视频：", items[1].video_title),
                                     line("发布视频成功：", items[1].video_title)}));
    EXPECT_EQ(site.login_count(), 0);
    ASSERT_TRUE(site.wait_for_submissions(2));
    const std::vector<nlohmann::json> submitted = site.submissions();
    ASSERT_EQ(submitted.size(), 2u);
    // The title the page filled in from the file name was cleared away.
    EXPECT_EQ(submitted[0],
              nlohmann::json::parse(R"({"title": "第一条 \"视频\" <原创>", "abstract": "简介一\n第二行",
        "original": "原创", "video": "a.mp4", "cover": "a.jpg", "confirmations": 3})"));
    EXPECT_EQ(submitted[1], nlohmann::json::parse(R"({"title": "第二条视频", "abstract": "简介二",
        "original": "转载", "video": "b.mp4", "cover": "b.jpg", "confirmations": 3})"));
    const std::vector<sites::Upload> uploads = site.uploads();
    ASSERT_EQ(uploads.size(), 4u);
    const std::pair<std::string, std::string> expected[] = {
        {"video", "a.mp4"}, {"cover", "a.jpg"}, {"video", "b.mp4"}, {"cover", "b.jpg"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(uploads[i].kind, expected[i].first);
        EXPECT_EQ(uploads[i].file_name, expected[i].second);
        EXPECT_EQ(
            uploads[i].bytes,
            test_support::read_bytes(app.file(QString::fromStdString(expected[i].second))).toStdString());
    }
    EXPECT_EQ(sites::chromedriver_children(), 0);
}

TEST_F(ToutiaoJobTest, FailedItemIsReportedWithEvidenceAndTheNextOnePublishes) {
    site.set_cover_confirmations(0);
    site.refuse_upload_of("a.mp4");
    save_login_cookies();
    const std::vector<VideoItem> items = {
        item(QStringLiteral("a"), QStringLiteral("上传会失败"), QStringLiteral("一"), 2),
        item(QStringLiteral("b"), QStringLiteral("照常发布"), QStringLiteral("二"), 2),
    };
    const auto [result, messages] = publish(items);

    EXPECT_TRUE(result);
    ASSERT_EQ(messages.size(), 7) << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0], line("开始发布视频：", items[0].video_title));
    EXPECT_EQ(messages[1], line("发布视频失败：", items[0].video_title));
    EXPECT_EQ(messages[2], line("开始发布视频：", items[1].video_title));
    // The cover dialog asked for none of its three confirmations: one bare line each, then the item goes on.
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(messages[i].startsWith(QStringLiteral("no such element"))) << i;
    EXPECT_EQ(messages[6], line("发布视频成功：", items[1].video_title));
    ASSERT_TRUE(site.wait_for_submissions(1));
    EXPECT_EQ(site.submissions().size(), 1u);
    EXPECT_EQ(site.submissions()[0]["title"], "照常发布");

    const QString log =
        QString::fromUtf8(test_support::read_bytes(app.file(QStringLiteral("static/log/error"))));
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("screenshot: (\\S+\\.png); page source: (\\S+\\.html)")).match(log);
    ASSERT_TRUE(named.hasMatch()) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("TimeoutError")));
    const QString prefix = app.file(QStringLiteral("static/log/failures/toutiao_%1_").arg(account.id));
    EXPECT_TRUE(named.captured(1).startsWith(prefix)) << named.captured(1).toStdString();
    // A logged-in page is as private as its cookies.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    for (const QString& path :
         {app.file(QStringLiteral("static/log/failures")), named.captured(1), named.captured(2)})
        EXPECT_EQ(QFileInfo(path).permissions() & others, QFile::Permissions()) << path.toStdString();
    EXPECT_TRUE(test_support::read_bytes(named.captured(1)).startsWith("\x89PNG"));
    EXPECT_TRUE(
        QString::fromUtf8(test_support::read_bytes(named.captured(2))).contains(QStringLiteral("上传失败")));
}

TEST_F(ToutiaoJobTest, MissingCookiesTakeTheManualLoginAndSaveIt) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    const std::vector<VideoItem> items = {
        item(QStringLiteral("a"), QStringLiteral("登录后发布"), QString(), 0)};
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto [result, messages] = publish(items);

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({kPrompt, kLoggedIn, line("开始发布视频：", items[0].video_title),
                                     line("发布视频成功：", items[0].video_title)}));
    EXPECT_EQ(site.login_count(), 1);
    const Json saved =
        Json::parse(platform::unprotect(test_support::read_bytes(cookie_path())).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["name"], "sid");
    EXPECT_EQ(saved[0]["value"], site.session_cookie()["value"]);
    const qint64 month = 30 * 24 * 3600;
    EXPECT_GE(stored_expiry(), before + month);
    EXPECT_LE(stored_expiry(), QDateTime::currentSecsSinceEpoch() + month);
    ASSERT_TRUE(site.wait_for_submissions(1));
}

TEST_F(ToutiaoJobTest, LoginThatTimesOutSavesNothingPublishesNothingAndQuitsTheBrowser) {
    site.set_accept_login(false);
    db::setting_account_update_cookie_expired_time(account.id, 2);
    const qint64 expiry = stored_expiry();
    const auto [result, messages] =
        publish({item(QStringLiteral("a"), QStringLiteral("不会发布"), QString(), 0)});

    EXPECT_FALSE(result);
    EXPECT_EQ(messages, QStringList({kPrompt}));
    EXPECT_FALSE(QFile::exists(cookie_path()));
    EXPECT_EQ(stored_expiry(), expiry);
    EXPECT_TRUE(site.uploads().empty());
    EXPECT_EQ(sites::chromedriver_children(), 0);
}

}  // namespace
