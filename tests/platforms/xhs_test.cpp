#include "platforms/pages/xhs.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "browser/webdriver_error.h"
#include "core/os.h"
#include "sites/xhs_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using browser::Json;
using XhsTest = test_support::PublisherTest<sites::XhsSite, platforms::Xhs>;

TEST_F(XhsTest, TitleAndDescriptionArriveUnchanged) {
    save_login_cookies();
    // Quotes and a backslash, and markup that must stay text.
    const VideoItem items[] = {
        item(QStringLiteral("a"), QStringLiteral("第一条笔记"),
             QStringLiteral("他说：\"好\"，'真的' \\ 结束")),
        item(QStringLiteral("b"), QStringLiteral("第二条笔记"),
             QStringLiteral("</p><script>window.x=1</script>")),
    };
    auto xhs = page();
    const QStringList lines = console([&] {
        xhs->to_home();
        for (const VideoItem& video : items) EXPECT_TRUE(xhs->publish_video(video));
    });

    // An empty console also shows that no login prompt was printed, so the saved cookies were
    // enough.
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(site.login_count(), 0);
    ASSERT_TRUE(site.wait_for_submissions(2));
    const std::vector<nlohmann::json> submitted = site.submissions();
    for (size_t i = 0; i < 2; ++i) {
        // Comparing whole objects makes an unexpected extra field fail too. Index 0 expects a.mp4
        // and index 1 expects b.mp4, the names passed to item().
        EXPECT_EQ(submitted[i], Json({{"title", items[i].video_title.toStdString()},
                                      {"description", items[i].video_desc.toStdString()},
                                      {"video", i ? "b.mp4" : "a.mp4"}}));
    }
    const std::vector<sites::Upload> uploads = site.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].bytes, test_support::read_bytes(items[0].video_path).toStdString());
    EXPECT_EQ(uploads[1].bytes, test_support::read_bytes(items[1].video_path).toStdString());
}

TEST_F(XhsTest, UploadThatNeverFinishesFailsThatItemAndTheNextOnePublishes) {
    // The refusal is tied to the file name, so the second item, next.mp4, is unaffected.
    site.refuse_upload_of("stuck.mp4");
    save_login_cookies();
    auto xhs = page();
    xhs->to_home();

    EXPECT_THROW(xhs->publish_video(item(QStringLiteral("stuck"), QStringLiteral("卡住"))),
                 browser::TimeoutError);
    // The same page object is used without another to_home(), so publish_video itself has to
    // recover from the page the timeout left behind.
    EXPECT_TRUE(
        xhs->publish_video(item(QStringLiteral("next"), QStringLiteral("照常"), QStringLiteral("简介"))));
    ASSERT_TRUE(site.wait_for_submissions(1));
    // Waiting for one submission would also pass with two; this rules out that the stuck item was
    // submitted as well.
    EXPECT_EQ(site.submissions().size(), 1u);
    EXPECT_EQ(site.submissions()[0]["video"], "next.mp4");
}

TEST_F(XhsTest, MissingCookiesTakeTheManualLoginInThePublishJobAndTrustItThirtyDays) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    const std::vector<VideoItem> items = {
        item(QStringLiteral("a"), QStringLiteral("登录后发布"), QStringLiteral("登录后的简介"))};
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto [result, lines] = run_publish_job(items);

    EXPECT_TRUE(result);
    // The prompt keeps its 60 seconds although the scaled wait is 60 × 0.05 = 3 seconds.
    EXPECT_EQ(lines, QStringList({QStringLiteral("小红书 请在60秒内完成登录操作"),
                                  QStringLiteral("小红书 授权登录成功"),
                                  QStringLiteral("小红书开始发布视频：登录后发布"),
                                  QStringLiteral("小红书发布视频成功：登录后发布")}));
    EXPECT_EQ(site.login_count(), 1);
    // The cookie file is protected on disk, so its bytes must go through os::unprotect before they
    // parse as JSON.
    const Json saved = Json::parse(os::unprotect(test_support::read_bytes(cookie_path())).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site.session_cookie()["value"]);
    expect_trusted_for_days(before, 30);
    ASSERT_TRUE(site.wait_for_submissions(1));
    EXPECT_EQ(site.submissions()[0]["description"], "登录后的简介");
}

}  // namespace
