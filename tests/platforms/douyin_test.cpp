#include "platforms/douyin.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "browser/cookie_file.h"
#include "browser/webdriver_error.h"
#include "browser/webdriver_factory.h"
#include "core/db.h"
#include "core/pause.h"
#include "core/platform.h"
#include "platforms/platform_catalogue.h"
#include "sites/accounts.h"
#include "sites/douyin_creator_site.h"
#include "sites/qt_print.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

class DouYinTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        core::set_pause_scale_for_tests(0.01);
        app = new test_support::TestAppDir();
        site = new sites::DouYinCreatorSite();
        site->start();
        app->write_hosts(site->base());
        driver = browser::get_webdriver_instance().release();
    }
    static void TearDownTestSuite() {
        delete driver;
        delete site;
        delete app;
        core::set_pause_scale_for_tests(1);
    }
    void SetUp() override {
        ASSERT_NE(driver, nullptr);
        account = sites::make_account(QStringLiteral("douyin"));
        driver->get(site->base() + QStringLiteral("/stand-in.js"));
        driver->delete_all_cookies();
    }

    QString media(const QString& name) {
        const QString path = app->file(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("bytes of " + name.toUtf8());
        return path;
    }
    VideoItem item(const QString& stem, const QString& title) {
        VideoItem video;
        video.video_title = title;
        video.video_desc = QStringLiteral("不在此平台填写");
        video.video_path = media(stem + QStringLiteral(".mp4"));
        video.image_path = media(stem + QStringLiteral(".jpg"));
        return video;
    }
    void save_login_cookies() {
        browser::save_cookie_file(browser::cookie_file_path(platform().cookie_prefix, account.id),
                                  Json::array({site->session_cookie()}));
    }

    static const platforms::PlatformInfo& platform() {
        return *platforms::find_platform(QStringLiteral("douyin"));
    }

    static inline test_support::TestAppDir* app = nullptr;
    static inline sites::DouYinCreatorSite* site = nullptr;
    static inline browser::WebDriver* driver = nullptr;
    AccountRecord account;
};

TEST_F(DouYinTest, TitleIsTypedWhileUploadingAndPublishWaitsForTheUpload) {
    site->set_upload_delay_ms(400);
    save_login_cookies();
    platforms::DouYin page(platform(), *driver, account);
    ASSERT_TRUE(page.to_home());
    const VideoItem items[] = {item(QStringLiteral("a"), QStringLiteral("第一条 \"抖音\" <视频>")),
                               item(QStringLiteral("b"), QStringLiteral("第二条"))};
    for (const VideoItem& video : items) EXPECT_TRUE(page.publish_video(video));

    EXPECT_EQ(site->login_count(), 0);
    ASSERT_TRUE(site->wait_for_submissions(2));
    const std::vector<nlohmann::json> submitted = site->submissions();
    EXPECT_EQ(submitted[0], nlohmann::json::parse(R"({"title": "第一条 \"抖音\" <视频>", "video": "a.mp4",
        "uploaded": true, "title_while_uploading": true})"));
    EXPECT_EQ(submitted[1], nlohmann::json::parse(R"({"title": "第二条", "video": "b.mp4",
        "uploaded": true, "title_while_uploading": true})"));
    const std::vector<sites::Upload> uploads = site->uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].bytes, "bytes of b.mp4");
}

TEST_F(DouYinTest, UploadThatNeverFinishesFailsThatItemAndTheNextOnePublishes) {
    site->refuse_upload_of("stuck.mp4");
    save_login_cookies();
    platforms::DouYin page(platform(), *driver, account);
    page.to_home();

    EXPECT_THROW(page.publish_video(item(QStringLiteral("stuck"), QStringLiteral("卡住"))),
                 browser::TimeoutError);
    EXPECT_TRUE(page.publish_video(item(QStringLiteral("next"), QStringLiteral("照常"))));
    ASSERT_TRUE(site->wait_for_submissions(1));
    EXPECT_EQ(site->submissions().back()["video"], "next.mp4");
    EXPECT_EQ(site->submissions().back()["title"], "照常");
}

TEST_F(DouYinTest, ManualLoginSavesTheCookiesAndTrustsThemThirtyDays) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    platforms::DouYin page(platform(), *driver, account);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QStringList messages;
    {
        test_support::CapturedOutput output;
        EXPECT_TRUE(page.to_home());
        messages = output.messages();
    }
    core::set_pause_scale_for_tests(0.01);

    EXPECT_EQ(messages, QStringList({QStringLiteral("抖音 请在60秒内完成登录操作"),
                                     QStringLiteral("抖音 授权登录成功")}));
    const Json saved =
        Json::parse(platform::unprotect(test_support::read_bytes(page.cookie_filepath)).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site->session_cookie()["value"]);
    const qint64 expiry =
        db::setting_account_select(account.gid).at(QStringLiteral("douyin")).cookie_expired_at;
    EXPECT_GE(expiry, before + 30 * 24 * 3600);
    EXPECT_LE(expiry, QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600);
}

}  // namespace
