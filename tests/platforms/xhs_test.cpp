#include "platforms/xhs.h"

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
#include "sites/qt_print.h"
#include "sites/xhs_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

class XhsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        core::set_pause_scale_for_tests(0.01);
        app = new test_support::TestAppDir();
        site = new sites::XhsSite();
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
        account = sites::make_account(QStringLiteral("xhs"));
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
    VideoItem item(const QString& stem, const QString& title, const QString& desc) {
        VideoItem video;
        video.video_title = title;
        video.video_desc = desc;
        video.video_path = media(stem + QStringLiteral(".mp4"));
        return video;
    }
    void save_login_cookies() {
        browser::save_cookie_file(browser::cookie_file_path(platform().cookie_prefix, account.id),
                                  Json::array({site->session_cookie()}));
    }

    static const platforms::PlatformInfo& platform() {
        return *platforms::find_platform(QStringLiteral("xhs"));
    }

    static inline test_support::TestAppDir* app = nullptr;
    static inline sites::XhsSite* site = nullptr;
    static inline browser::WebDriver* driver = nullptr;
    AccountRecord account;
};

TEST_F(XhsTest, PublishesTitleAndDescriptionUnchanged) {
    save_login_cookies();
    platforms::Xhs page(platform(), *driver, account);
    ASSERT_TRUE(page.to_home());
    const VideoItem items[] = {
        item(QStringLiteral("a"), QStringLiteral("第一条笔记"),
             QStringLiteral("他说：\"好\"，'真的' \\ 结束")),
        item(QStringLiteral("b"), QStringLiteral("第二条笔记"),
             QStringLiteral("</p><script>window.x=1</script>")),
    };
    for (const VideoItem& video : items) EXPECT_TRUE(page.publish_video(video));

    EXPECT_EQ(site->login_count(), 0);
    ASSERT_TRUE(site->wait_for_submissions(2));
    const std::vector<nlohmann::json> submitted = site->submissions();
    EXPECT_EQ(submitted[0], Json({{"title", "第一条笔记"},
                                  {"description", items[0].video_desc.toStdString()},
                                  {"video", "a.mp4"}}));
    EXPECT_EQ(submitted[1], Json({{"title", "第二条笔记"},
                                  {"description", items[1].video_desc.toStdString()},
                                  {"video", "b.mp4"}}));
    const std::vector<sites::Upload> uploads = site->uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].bytes, "bytes of a.mp4");
}

TEST_F(XhsTest, UploadThatNeverFinishesFailsThatItemAndTheNextOnePublishes) {
    site->refuse_upload_of("stuck.mp4");
    save_login_cookies();
    platforms::Xhs page(platform(), *driver, account);
    page.to_home();
    const size_t before = site->submissions().size();

    EXPECT_THROW(page.publish_video(item(QStringLiteral("stuck"), QStringLiteral("卡住"), QString())),
                 browser::TimeoutError);
    EXPECT_TRUE(
        page.publish_video(item(QStringLiteral("next"), QStringLiteral("照常"), QStringLiteral("简介"))));
    ASSERT_TRUE(site->wait_for_submissions(before + 1));
    EXPECT_EQ(site->submissions().size(), before + 1);
    EXPECT_EQ(site->submissions().back()["video"], "next.mp4");
}

TEST_F(XhsTest, ManualLoginSavesTheCookiesAndTrustsThemThirtyDays) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    platforms::Xhs page(platform(), *driver, account);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QStringList messages;
    {
        test_support::CapturedOutput output;
        EXPECT_TRUE(page.to_home());
        messages = output.messages();
    }
    core::set_pause_scale_for_tests(0.01);

    EXPECT_EQ(messages, QStringList({QStringLiteral("小红书 请在60秒内完成登录操作"),
                                     QStringLiteral("小红书 授权登录成功")}));
    const Json saved =
        Json::parse(platform::unprotect(test_support::read_bytes(page.cookie_filepath)).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site->session_cookie()["value"]);
    const qint64 expiry = db::setting_account_select(account.gid).at(QStringLiteral("xhs")).cookie_expired_at;
    EXPECT_GE(expiry, before + 30 * 24 * 3600);
    EXPECT_LE(expiry, QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600);
}

}  // namespace
