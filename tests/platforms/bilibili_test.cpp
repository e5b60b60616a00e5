/*
 * Publishes videos through platforms::Bilibili to a simulated site and checks what that site
 * received, along with the console lines and saved cookies. A run starts from saved login cookies
 * or goes through the manual login, then opens the home page and publishes items one after another
 * on the same page object. Submissions are waited for before they are read.
 */
#include "platforms/pages/bilibili.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "browser/webdriver_error.h"
#include "core/os.h"
#include "sites/bilibili_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using browser::Json;

// Ties the simulated site to the page class under test; the base fixture supplies the site, the
// items, the cookie file and the console capture used below.
class BilibiliTest : public test_support::PublisherTest<sites::BilibiliSite, platforms::Bilibili> {
  protected:
    // The category and tags are what the job passes; the page takes them from its template instead.
    bool publish(platforms::Bilibili& bilibili, const VideoItem& video) {
        // The category passed here differs from the template's "生活", so finding "生活" in a
        // submission proves that it came from the template.
        return bilibili.publish_video(video.video_path, video.video_title, video.image_path,
                                      QStringLiteral("账号分类"), video.keys);
    }
};

TEST_F(BilibiliTest, TemplateIsAppliedAndTheTitleTypedAfterItWins) {
    save_login_cookies();
    // The second title contains double quotes, which have to arrive unchanged.
    const VideoItem items[] = {item(QStringLiteral("a"), QStringLiteral("第一个视频")),
                               item(QStringLiteral("b"), QStringLiteral("第二个 \"视频\""))};
    auto bilibili = page();
    const QStringList lines = console([&] {
        bilibili->to_home();
        for (const VideoItem& video : items) EXPECT_TRUE(publish(*bilibili, video));
    });

    // With valid cookies neither the login nor the publishing prints anything, and the site sees
    // no login.
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(site.login_count(), 0);
    ASSERT_TRUE(site.wait_for_submissions(2));
    const std::vector<nlohmann::json> submitted = site.submissions();
    // The upload fills the title from the file name and the template empties it: only a title typed after the
    // template arrives whole. The guide layer covers the form, so the template was reached only without it.
    EXPECT_EQ(submitted[0], Json({{"title", "第一个视频"},
                                  {"video", "a.mp4"},
                                  {"cover", "a.jpg"},
                                  {"template", "模板1"},
                                  {"category", "生活"},
                                  {"tags", "vlog,日常"},
                                  {"guide_gone", true}}));
    EXPECT_EQ(submitted[1]["title"], "第二个 \"视频\"");
    EXPECT_EQ(submitted[1]["cover"], "b.jpg");
    const std::vector<sites::Upload> uploads = site.uploads();
    // Each item uploads its video first and its cover second, so two items give four uploads in
    // that order. The bytes are compared with the files on disk, as a matching name alone would
    // not prove the content.
    ASSERT_EQ(uploads.size(), 4u);
    const std::pair<std::string, QString> expected[] = {{"video", items[0].video_path},
                                                        {"cover", items[0].image_path},
                                                        {"video", items[1].video_path},
                                                        {"cover", items[1].image_path}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(uploads[i].kind, expected[i].first);
        EXPECT_EQ(uploads[i].bytes, test_support::read_bytes(expected[i].second).toStdString());
    }
}

// The cover dialog and the guide are optional: without them the item is still published, only with
// an empty cover. The template is required, so an empty list ends in a timeout.
TEST_F(BilibiliTest, MissingCoverDialogAndGuideAreSkippedButAnEmptyTemplateListFailsTheItem) {
    site.set_cover_dialog(false);
    site.set_feature_guide(false);
    save_login_cookies();
    auto bilibili = page();
    bilibili->to_home();
    EXPECT_TRUE(publish(*bilibili, item(QStringLiteral("plain"), QStringLiteral("默认封面"))));
    ASSERT_TRUE(site.wait_for_submissions(1));
    const Json submitted = site.submissions()[0];
    EXPECT_EQ(submitted["title"], "默认封面");
    EXPECT_EQ(submitted["cover"], "");
    EXPECT_EQ(submitted["template"], "模板1");

    // The list is emptied after one successful publish, so the failure is due to the missing
    // template alone. The count staying at 1 shows that the failed item was not submitted.
    site.set_templates(0);
    EXPECT_THROW(publish(*bilibili, item(QStringLiteral("none"), QStringLiteral("没有模板"))),
                 browser::TimeoutError);
    EXPECT_EQ(site.submissions().size(), 1u);
}

TEST_F(BilibiliTest, MissingCookiesTakeTheManualLoginOnTheBackOfficesUploadPageAndTrustItSevenDays) {
    // Long enough for the stand-in's login to answer within the scaled 30 s wait.
    core::set_pause_scale_for_tests(0.05);
    const std::vector<VideoItem> items = {item(QStringLiteral("a"), QStringLiteral("登录后发布"))};
    // Taken before the job starts, so it can serve as the base for checking the seven-day expiry.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto [result, lines] = run_publish_job(items);

    EXPECT_TRUE(result);
    EXPECT_EQ(lines, QStringList({QStringLiteral("哔哩哔哩：登录状态失效，请在30秒内手动登录"),
                                  QStringLiteral("哔哩哔哩：授权登录成功"),
                                  QStringLiteral("哔哩哔哩开始发布视频：登录后发布"),
                                  QStringLiteral("哔哩哔哩发布视频成功：登录后发布")}));
    EXPECT_EQ(site.login_count(), 1);
    // The cookie file is stored protected and has to be opened before parsing. Its single cookie
    // must be the session the site gave out at this login.
    const Json saved = Json::parse(os::unprotect(test_support::read_bytes(cookie_path())).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site.session_cookie()["value"]);
    expect_trusted_for_days(before, 7);
    ASSERT_TRUE(site.wait_for_submissions(1));
    EXPECT_EQ(site.submissions()[0]["title"], "登录后发布");
}

}  // namespace
