#include "platforms/bilibili.h"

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
#include "sites/bilibili_site.h"
#include "sites/qt_print.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

class BilibiliTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        core::set_pause_scale_for_tests(0.01);
        app = new test_support::TestAppDir();
        site = new sites::BilibiliSite();
        site->start();
        app->write_hosts(site->base(), {{QStringLiteral("bilibili_login"), site->login_base()}});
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
        site->set_feature_guide(true);
        site->set_cover_dialog(true);
        site->set_templates(2);
        account = sites::make_account(QStringLiteral("bilibili"));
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
    platforms::Bilibili logged_in_page() {
        platforms::Bilibili page(platform(), *driver, account);
        browser::save_cookie_file(page.cookie_filepath, Json::array({site->session_cookie()}));
        page.to_home();
        return page;
    }
    // The category and tags are what the job passes; the page takes them from its template instead.
    bool publish(platforms::Bilibili& page, const QString& stem, const QString& title) {
        return page.publish_video(media(stem + QStringLiteral(".mp4")), title,
                                  media(stem + QStringLiteral(".jpg")), QStringLiteral("账号分类"),
                                  {QStringLiteral("标签一"), QStringLiteral("标签二")});
    }

    static const platforms::PlatformInfo& platform() {
        return *platforms::find_platform(QStringLiteral("bilibili"));
    }

    static inline test_support::TestAppDir* app = nullptr;
    static inline sites::BilibiliSite* site = nullptr;
    static inline browser::WebDriver* driver = nullptr;
    AccountRecord account;
};

TEST_F(BilibiliTest, TemplateIsAppliedAndTheTitleTypedAfterItWins) {
    const size_t before = site->submissions().size();
    platforms::Bilibili page = logged_in_page();
    EXPECT_TRUE(publish(page, QStringLiteral("a"), QStringLiteral("第一个视频")));
    EXPECT_TRUE(publish(page, QStringLiteral("b"), QStringLiteral("第二个 \"视频\"")));

    EXPECT_EQ(site->login_count(), 0);
    ASSERT_TRUE(site->wait_for_submissions(before + 2));
    const std::vector<nlohmann::json> submitted = site->submissions();
    // The page's guide layer covers the form: a click reaches the template only once it is removed.
    EXPECT_EQ(submitted[before], Json({{"title", "第一个视频"},
                                       {"video", "a.mp4"},
                                       {"cover", "a.jpg"},
                                       {"template", "模板1"},
                                       {"category", "生活"},
                                       {"tags", "vlog,日常"},
                                       {"guide_gone", true}}));
    EXPECT_EQ(submitted[before + 1]["title"], "第二个 \"视频\"");
    EXPECT_EQ(submitted[before + 1]["cover"], "b.jpg");
    const std::vector<sites::Upload> uploads = site->uploads();
    ASSERT_GE(uploads.size(), 2u);
    EXPECT_EQ(uploads[uploads.size() - 2].kind, "video");
    EXPECT_EQ(uploads[uploads.size() - 2].bytes, "bytes of b.mp4");
    EXPECT_EQ(uploads.back().kind, "cover");
    EXPECT_EQ(uploads.back().bytes, "bytes of b.jpg");
}

TEST_F(BilibiliTest, WithoutCoverDialogOrFeatureGuideTheItemStillPublishes) {
    site->set_cover_dialog(false);
    site->set_feature_guide(false);
    const size_t before = site->submissions().size();
    platforms::Bilibili page = logged_in_page();
    EXPECT_TRUE(publish(page, QStringLiteral("plain"), QStringLiteral("默认封面")));

    ASSERT_TRUE(site->wait_for_submissions(before + 1));
    const Json submitted = site->submissions().back();
    EXPECT_EQ(submitted["title"], "默认封面");
    EXPECT_EQ(submitted["cover"], "");
    EXPECT_EQ(submitted["template"], "模板1");
}

TEST_F(BilibiliTest, EmptyTemplateListFailsTheItemAfterTheWait) {
    site->set_templates(0);
    const size_t before = site->submissions().size();
    platforms::Bilibili page = logged_in_page();
    EXPECT_THROW(publish(page, QStringLiteral("none"), QStringLiteral("没有模板")), browser::TimeoutError);
    EXPECT_EQ(site->submissions().size(), before);
}

TEST_F(BilibiliTest, ManualLoginOnTheLoginSiteSavesTheCookiesAndTrustsThemSevenDays) {
    // Long enough for the stand-in's login to answer within the scaled 30 s wait.
    core::set_pause_scale_for_tests(0.1);
    platforms::Bilibili page(platform(), *driver, account);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QStringList messages;
    {
        test_support::CapturedOutput output;
        EXPECT_TRUE(page.to_home());
        messages = output.messages();
    }
    core::set_pause_scale_for_tests(0.01);

    EXPECT_EQ(messages, QStringList({QStringLiteral("哔哩哔哩：登录状态失效，请在30秒内手动登录"),
                                     QStringLiteral("哔哩哔哩：授权登录成功")}));
    EXPECT_EQ(driver->current_url(), site->login_base() + QStringLiteral("/video/upload.html"));
    const Json saved =
        Json::parse(platform::unprotect(test_support::read_bytes(page.cookie_filepath)).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site->session_cookie()["value"]);
    const qint64 expiry =
        db::setting_account_select(account.gid).at(QStringLiteral("bilibili")).cookie_expired_at;
    EXPECT_GE(expiry, before + 7 * 24 * 3600);
    EXPECT_LE(expiry, QDateTime::currentSecsSinceEpoch() + 7 * 24 * 3600);
}

}  // namespace
