#include "platforms/pages/iqiyi.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>

#include "browser/webdriver_error.h"
#include "core/os.h"
#include "sites/iqiyi_site.h"
#include "sites/jquery_cdn_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using browser::Json;

TEST(IqiyiJqueryTest, IntegrityDigestIsThatOfTheJquery331ReleaseFile) {
    const QByteArray release = test_support::read_bytes(
        test_support::source_dir() + QStringLiteral("/tests/fixtures/jquery-3.3.1.min.js"));
    ASSERT_TRUE(release.startsWith("/*! jQuery v3.3.1 |"));
    EXPECT_EQ("sha384-" + QCryptographicHash::hash(release, QCryptographicHash::Sha384).toBase64(),
              QByteArray(platforms::Iqiyi::jquery_integrity));
}

class IqiyiTest : public test_support::PublisherTest<sites::IqiyiSite, platforms::Iqiyi> {
  protected:
    void SetUp() override {
        PublisherTest::SetUp();
        // The 60 s upload wait becomes 1.2 s: room for the CDN fetch on a busy machine.
        core::set_pause_scale_for_tests(0.02);
        site.set_categories({"", "游戏", "  生活  ", test_support::kHostileCategory});
        cdn.start();
        app.write_hosts(site.base(), {{QStringLiteral("jquery_cdn"), cdn.base()}});
    }

    // Three tags of its own, so each item's tags can be told apart.
    VideoItem tagged_item(const QString& stem, const QString& title, int original) {
        VideoItem video = item(stem, title, QStringLiteral("简介：") + title, original);
        video.keys = {stem + QStringLiteral("一"), stem + QStringLiteral("二"), stem + QStringLiteral("三")};
        return video;
    }

    sites::JqueryCdnSite cdn;
};

TEST_F(IqiyiTest, PublishesEveryFieldWithTheCategoryChosenThroughTheCdnJquery) {
    site.set_question_on_form(true);
    save_login_cookies();
    const VideoItem own = tagged_item(QStringLiteral("a"), QStringLiteral("原创 \"视频\""), 2);
    const VideoItem reprint = tagged_item(QStringLiteral("b"), QStringLiteral("转载视频"), 0);
    const VideoItem uncategorised = tagged_item(QStringLiteral("c"), QStringLiteral("分类不存在"), 0);
    auto iqiyi = page();
    const QStringList lines = console([&] {
        iqiyi->to_home();
        EXPECT_TRUE(iqiyi->publish_video(own, QStringLiteral("生活"), QStringLiteral("子分类")));
        EXPECT_TRUE(iqiyi->publish_video(reprint, QString::fromStdString(test_support::kHostileCategory),
                                         QStringLiteral("子分类")));
        EXPECT_TRUE(iqiyi->publish_video(uncategorised, QStringLiteral("不存在的分类"), QString()));
    });

    // Only the unknown category is told; its item still goes out, under the page's default.
    EXPECT_EQ(lines, QStringList({QStringLiteral("爱奇艺号：未找到分类“不存在的分类”，按页面默认分类发布")}));
    EXPECT_EQ(site.login_count(), 0);
    EXPECT_EQ(cdn.requests(), 3);
    ASSERT_TRUE(site.wait_for_submissions(3));
    const std::vector<nlohmann::json> submitted = site.submissions();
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
    EXPECT_EQ(submitted[1]["category"], test_support::kHostileCategory);
    EXPECT_EQ(submitted[1]["type"], "转载类型");
    EXPECT_EQ(submitted[1]["tags"], Json({"b一", "b二", "b三"}));
    EXPECT_EQ(submitted[2]["category"], nullptr);
    EXPECT_EQ(browser().execute_script(QStringLiteral("return window.injected === undefined")), true);
    const std::vector<sites::Upload> uploads = site.uploads();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].bytes, test_support::read_bytes(own.video_path).toStdString());
    EXPECT_EQ(uploads[1].bytes, test_support::read_bytes(reprint.video_path).toStdString());
}

TEST_F(IqiyiTest, FailuresEndTheItem) {
    struct Case {
        const char* what;
        int upload_delay_ms;
        bool tampered_jquery;
        bool upload_wait_runs_out;  // otherwise the category script fails
        const char* jquery_in_page;
    };
    // 20 s is far longer than the scaled 60 s upload wait, however late the wait starts. A changed jQuery is
    // refused by the browser's integrity check, so the category script finds no jQuery.
    const Case cases[] = {{"upload slower than the wait", 20000, false, true, "function"},
                          {"jQuery with a wrong digest", 0, true, false, "undefined"}};
    save_login_cookies();
    auto iqiyi = page();
    iqiyi->to_home();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.set_upload_delay_ms(c.upload_delay_ms);
        cdn.set_tampered(c.tampered_jquery);
        const int fetched = cdn.requests();
        const VideoItem video = item(QStringLiteral("f"), QStringLiteral("失败"));
        try {
            iqiyi->publish_video(video, QStringLiteral("游戏"), QString());
            ADD_FAILURE() << "the item was published";
        } catch (const browser::TimeoutError&) {
            EXPECT_TRUE(c.upload_wait_runs_out);
        } catch (const browser::ScriptError&) {
            EXPECT_FALSE(c.upload_wait_runs_out);
        }
        EXPECT_EQ(cdn.requests(), fetched + 1);
        EXPECT_EQ(browser().execute_script(QStringLiteral("return typeof window.jQuery")), c.jquery_in_page);
        EXPECT_TRUE(site.submissions().empty());
    }
}

TEST_F(IqiyiTest, MissingCookiesTakeTheManualLoginInThePublishJobAndTrustItThirtyDays) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    account.catename = QStringLiteral("游戏");
    const std::vector<VideoItem> items = {tagged_item(QStringLiteral("a"), QStringLiteral("登录后发布"), 0)};
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto [result, lines] = run_publish_job(items);

    EXPECT_TRUE(result);
    EXPECT_EQ(lines, QStringList({QStringLiteral("爱奇艺号：登录状态失效，请在60秒内手动完成登录"),
                                  QStringLiteral("爱奇艺号 授权登录成功"),
                                  QStringLiteral("爱奇艺号开始发布视频：登录后发布"),
                                  QStringLiteral("爱奇艺号发布视频成功：登录后发布")}));
    EXPECT_EQ(site.login_count(), 1);
    const Json saved = Json::parse(os::unprotect(test_support::read_bytes(cookie_path())).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site.session_cookie()["value"]);
    expect_trusted_for_days(before, 30);
    // The job hands the account's category to the page.
    ASSERT_TRUE(site.wait_for_submissions(1));
    EXPECT_EQ(site.submissions()[0]["category"], "游戏");
}

}  // namespace
