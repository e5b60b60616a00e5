#include "platforms/iqiyi.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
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
#include "sites/iqiyi_site.h"
#include "sites/jquery_cdn_site.h"
#include "sites/qt_print.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

// Would run as code if it were spliced into the category script between quotes.
const std::string kHostileCategory = R"(x'+(window.injected=true)+'\"</script>)";

TEST(IqiyiJqueryTest, IntegrityDigestIsThatOfTheJquery331ReleaseFile) {
    const QByteArray release = test_support::read_bytes(
        test_support::source_dir() + QStringLiteral("/tests/fixtures/jquery-3.3.1.min.js"));
    ASSERT_TRUE(release.startsWith("/*! jQuery v3.3.1 |"));
    EXPECT_EQ("sha384-" + QCryptographicHash::hash(release, QCryptographicHash::Sha384).toBase64(),
              QByteArray(platforms::Iqiyi::jquery_integrity));
}

class IqiyiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The 60 s upload wait becomes 1.2 s: room for the CDN fetch on a busy machine.
        core::set_pause_scale_for_tests(0.02);
        app = new test_support::TestAppDir();
        site = new sites::IqiyiSite();
        site->set_categories({"", "游戏", "  生活  ", kHostileCategory});
        site->start();
        cdn = new sites::JqueryCdnSite();
        cdn->start();
        app->write_hosts(site->base(), {{QStringLiteral("jquery_cdn"), cdn->base()}});
        driver = browser::get_webdriver_instance().release();
    }
    static void TearDownTestSuite() {
        delete driver;
        delete cdn;
        delete site;
        delete app;
        core::set_pause_scale_for_tests(1);
    }
    void SetUp() override {
        ASSERT_NE(driver, nullptr);
        site->set_question_on_form(false);
        site->set_upload_delay_ms(0);
        cdn->set_tampered(false);
        account = sites::make_account(QStringLiteral("iqiyi"));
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
    VideoItem item(const QString& stem, const QString& title, int original) {
        VideoItem video;
        video.video_title = title;
        video.video_desc = QStringLiteral("简介：") + title;
        video.video_path = media(stem + QStringLiteral(".mp4"));
        video.image_path = media(stem + QStringLiteral(".jpg"));
        video.original = original;
        video.keys = {stem + QStringLiteral("一"), stem + QStringLiteral("二"), stem + QStringLiteral("三")};
        return video;
    }
    platforms::Iqiyi logged_in_page() {
        platforms::Iqiyi page(platform(), *driver, account);
        browser::save_cookie_file(page.cookie_filepath, Json::array({site->session_cookie()}));
        page.to_home();
        return page;
    }

    static const platforms::PlatformInfo& platform() {
        return *platforms::find_platform(QStringLiteral("iqiyi"));
    }

    static inline test_support::TestAppDir* app = nullptr;
    static inline sites::IqiyiSite* site = nullptr;
    static inline sites::JqueryCdnSite* cdn = nullptr;
    static inline browser::WebDriver* driver = nullptr;
    AccountRecord account;
};

TEST_F(IqiyiTest, PublishesEveryFieldWithTheCategoryChosenThroughTheCdnJquery) {
    site->set_question_on_form(true);
    const int fetched = cdn->requests();
    platforms::Iqiyi page = logged_in_page();
    const VideoItem own = item(QStringLiteral("a"), QStringLiteral("原创 \"视频\""), 2);
    const VideoItem reprint = item(QStringLiteral("b"), QStringLiteral("转载视频"), 0);
    EXPECT_TRUE(page.publish_video(own, QStringLiteral("生活"), QStringLiteral("子分类")));
    EXPECT_TRUE(
        page.publish_video(reprint, QString::fromStdString(kHostileCategory), QStringLiteral("子分类")));

    EXPECT_EQ(site->login_count(), 0);
    EXPECT_EQ(cdn->requests(), fetched + 2);
    ASSERT_TRUE(site->wait_for_submissions(2));
    const std::vector<nlohmann::json> submitted = site->submissions();
    // The question was dismissed; the title the page filled in from the file name was cleared; the second of
    // three frames became the cover; each tag was ended by one Enter.
    EXPECT_EQ(submitted[0], Json({{"question", false},
                                  {"title", "原创 \"视频\""},
                                  {"description", "简介：原创 \"视频\""},
                                  {"video", "a.mp4"},
                                  {"cover", "2"},
                                  {"category", "  生活  "},
                                  {"tags", {"a一", "a二", "a三"}},
                                  {"enters", 3},
                                  {"type", "原创类型"}}));
    EXPECT_EQ(submitted[1]["category"], kHostileCategory);
    EXPECT_EQ(submitted[1]["type"], "转载类型");
    EXPECT_EQ(submitted[1]["tags"], Json({"b一", "b二", "b三"}));
    EXPECT_EQ(driver->execute_script(QStringLiteral("return window.injected === undefined")), true);
    const std::vector<sites::Upload> uploads = site->uploads();
    ASSERT_GE(uploads.size(), 2u);
    EXPECT_EQ(uploads.back().bytes, "bytes of b.mp4");
}

TEST_F(IqiyiTest, FailuresEndTheItem) {
    struct Case {
        const char* what;
        int upload_delay_ms;
        bool tampered_jquery;
        bool upload_wait_runs_out;  // otherwise the category script fails
        const char* jquery_in_page;
    };
    // 4 s is longer than the scaled 60 s upload wait. A changed jQuery is refused by the browser's integrity
    // check, so the category script finds no jQuery.
    const Case cases[] = {{"upload slower than the wait", 4000, false, true, "function"},
                          {"jQuery with a wrong digest", 0, true, false, "undefined"}};
    platforms::Iqiyi page = logged_in_page();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site->set_upload_delay_ms(c.upload_delay_ms);
        cdn->set_tampered(c.tampered_jquery);
        const size_t before = site->submissions().size();
        const int fetched = cdn->requests();
        const VideoItem video = item(QStringLiteral("f"), QStringLiteral("失败"), 0);
        try {
            page.publish_video(video, QStringLiteral("游戏"), QString());
            ADD_FAILURE() << "the item was published";
        } catch (const browser::TimeoutError&) {
            EXPECT_TRUE(c.upload_wait_runs_out);
        } catch (const browser::ScriptError&) {
            EXPECT_FALSE(c.upload_wait_runs_out);
        }
        EXPECT_EQ(cdn->requests(), fetched + 1);
        EXPECT_EQ(driver->execute_script(QStringLiteral("return typeof window.jQuery")), c.jquery_in_page);
        EXPECT_EQ(site->submissions().size(), before);
    }
}

TEST_F(IqiyiTest, ManualLoginSavesTheCookiesAndTrustsThemThirtyDays) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    platforms::Iqiyi page(platform(), *driver, account);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QStringList messages;
    {
        test_support::CapturedOutput output;
        EXPECT_TRUE(page.to_home());
        messages = output.messages();
    }
    core::set_pause_scale_for_tests(0.02);

    EXPECT_EQ(messages, QStringList({QStringLiteral("爱奇艺号：登录状态失效，请在60秒内手动完成登录"),
                                     QStringLiteral("爱奇艺号 授权登录成功")}));
    const Json saved =
        Json::parse(platform::unprotect(test_support::read_bytes(page.cookie_filepath)).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site->session_cookie()["value"]);
    const qint64 expiry =
        db::setting_account_select(account.gid).at(QStringLiteral("iqiyi")).cookie_expired_at;
    EXPECT_GE(expiry, before + 30 * 24 * 3600);
    EXPECT_LE(expiry, QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600);
}

}  // namespace
