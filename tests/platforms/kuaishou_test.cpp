#include "platforms/kuaishou.h"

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
#include "sites/kuaishou_site.h"
#include "sites/qt_print.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

// Would run as code if it were spliced into the category script between quotes.
const std::string kHostileCategory = R"(x'+(window.injected=true)+'\"</script>)";

class KuaiShouTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        core::set_pause_scale_for_tests(0.01);
        app = new test_support::TestAppDir();
        site = new sites::KuaiShouSite();
        site->set_categories({"  美食  ", "游戏", kHostileCategory});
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
        account = sites::make_account(QStringLiteral("kuaishou"));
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
        return video;
    }
    void save_login_cookies() {
        browser::save_cookie_file(browser::cookie_file_path(platform().cookie_prefix, account.id),
                                  Json::array({site->session_cookie()}));
    }

    static const platforms::PlatformInfo& platform() {
        return *platforms::find_platform(QStringLiteral("kuaishou"));
    }

    static inline test_support::TestAppDir* app = nullptr;
    static inline sites::KuaiShouSite* site = nullptr;
    static inline browser::WebDriver* driver = nullptr;
    AccountRecord account;
};

TEST_F(KuaiShouTest, TitleGoesIntoTheDescriptionAndTheCategoryMatchesItsTrimmedEntryExactly) {
    struct Case {
        QString category;
        Json clicked;  // the entry's text as the page shows it, null when none was clicked
    };
    const Case cases[] = {
        {QStringLiteral("美食"), "  美食  "},
        {QStringLiteral("不存在的分类"), nullptr},
        {QString::fromStdString(kHostileCategory), kHostileCategory},
    };
    save_login_cookies();
    platforms::KuaiShou page(platform(), *driver, account);
    ASSERT_TRUE(page.to_home());
    const QString title = QStringLiteral("标题 \"引号\" '撇号' \\反斜杠");
    int stem = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category.toStdString());
        const size_t before = site->submissions().size();
        EXPECT_TRUE(page.publish_video(item(QString::number(++stem), title), c.category));
        ASSERT_TRUE(site->wait_for_submissions(before + 1));
        EXPECT_EQ(site->submissions().back(), Json({{"description", title.toStdString()},
                                                    {"video", std::to_string(stem) + ".mp4"},
                                                    {"category", c.clicked},
                                                    {"injected", false}}));
    }
    EXPECT_EQ(site->login_count(), 0);
    EXPECT_EQ(site->uploads().back().bytes, "bytes of 3.mp4");
}

TEST_F(KuaiShouTest, UploadThatNeverFinishesFailsThatItemAndTheNextOnePublishes) {
    site->refuse_upload_of("stuck.mp4");
    save_login_cookies();
    platforms::KuaiShou page(platform(), *driver, account);
    page.to_home();
    const size_t before = site->submissions().size();

    EXPECT_THROW(
        page.publish_video(item(QStringLiteral("stuck"), QStringLiteral("卡住")), QStringLiteral("游戏")),
        browser::TimeoutError);
    EXPECT_TRUE(
        page.publish_video(item(QStringLiteral("next"), QStringLiteral("照常")), QStringLiteral("游戏")));
    ASSERT_TRUE(site->wait_for_submissions(before + 1));
    EXPECT_EQ(site->submissions().size(), before + 1);
    EXPECT_EQ(site->submissions().back()["video"], "next.mp4");
}

TEST_F(KuaiShouTest, ManualLoginSavesTheCookiesAndTrustsThemThirtyDays) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    platforms::KuaiShou page(platform(), *driver, account);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QStringList messages;
    {
        test_support::CapturedOutput output;
        EXPECT_TRUE(page.to_home());
        messages = output.messages();
    }
    core::set_pause_scale_for_tests(0.01);

    EXPECT_EQ(messages, QStringList({QStringLiteral("快手 请在60秒内完成登录操作"),
                                     QStringLiteral("快手 授权登录成功")}));
    const Json saved =
        Json::parse(platform::unprotect(test_support::read_bytes(page.cookie_filepath)).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site->session_cookie()["value"]);
    const qint64 expiry =
        db::setting_account_select(account.gid).at(QStringLiteral("kuaishou")).cookie_expired_at;
    EXPECT_GE(expiry, before + 30 * 24 * 3600);
    EXPECT_LE(expiry, QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600);
}

}  // namespace
