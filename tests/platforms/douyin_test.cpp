/*
 * Publishes videos through platforms::DouYin to a simulated creator site and checks the
 * submissions, the uploaded bytes, the console lines and the saved login. The tests cover the
 * order of typing and uploading, an upload that never completes, and a job that starts without
 * cookies. One page object serves several items in a row after a single to_home().
 */
#include "platforms/pages/douyin.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "browser/webdriver_error.h"
#include "core/os.h"
#include "sites/douyin_creator_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using browser::Json;
using DouYinTest = test_support::PublisherTest<sites::DouYinCreatorSite, platforms::DouYin>;

TEST_F(DouYinTest, TitleIsTypedWhileTheVideoUploadsAndPublishWaitsForTheUpload) {
    // A script that typed the title only after the upload would wait the whole 20 s and fail the check.
    site.set_upload_delay_ms(20000);
    save_login_cookies();
    // Quotes and angle brackets in the first title must arrive as plain text.
    const VideoItem items[] = {item(QStringLiteral("a"), QStringLiteral("第一条 \"抖音\" <视频>")),
                               item(QStringLiteral("b"), QStringLiteral("第二条"))};
    auto douyin = page();
    const QStringList lines = console([&] {
        douyin->to_home();
        for (const VideoItem& video : items) EXPECT_TRUE(douyin->publish_video(video));
    });

    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(site.login_count(), 0);
    ASSERT_TRUE(site.wait_for_submissions(2));
    const std::vector<nlohmann::json> submitted = site.submissions();
    // The two flags together fix the order: the title was typed before the upload ended, and the
    // submission was made after it.
    EXPECT_EQ(submitted[0], Json::parse(R"({"title": "第一条 \"抖音\" <视频>", "video": "a.mp4",
        "uploaded": true, "title_while_uploading": true})"));
    EXPECT_EQ(submitted[1], Json::parse(R"({"title": "第二条", "video": "b.mp4",
        "uploaded": true, "title_while_uploading": true})"));
    const std::vector<sites::Upload> uploads = site.uploads();
    // One upload per item, since only the video is sent here and no cover.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].bytes, test_support::read_bytes(items[0].video_path).toStdString());
    EXPECT_EQ(uploads[1].bytes, test_support::read_bytes(items[1].video_path).toStdString());
}

TEST_F(DouYinTest, UploadThatNeverFinishesFailsThatItemAndTheNextOnePublishes) {
    // The site refuses by file name, so only the item named "stuck" is affected and "next" uploads
    // normally.
    site.refuse_upload_of("stuck.mp4");
    save_login_cookies();
    auto douyin = page();
    douyin->to_home();

    EXPECT_THROW(douyin->publish_video(item(QStringLiteral("stuck"), QStringLiteral("卡住"))),
                 browser::TimeoutError);
    // Uses the same page object straight after the exception, without another to_home(), so
    // publish_video must be able to start from a page left halfway through an upload.
    EXPECT_TRUE(douyin->publish_video(item(QStringLiteral("next"), QStringLiteral("照常"))));
    ASSERT_TRUE(site.wait_for_submissions(1));
    // Only the second item may be there; the one that timed out must not have been submitted.
    EXPECT_EQ(site.submissions().size(), 1u);
    EXPECT_EQ(site.submissions()[0]["video"], "next.mp4");
    EXPECT_EQ(site.submissions()[0]["title"], "照常");
}

TEST_F(DouYinTest, MissingCookiesTakeTheManualLoginInThePublishJobAndTrustItThirtyDays) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    const std::vector<VideoItem> items = {item(QStringLiteral("a"), QStringLiteral("登录后发布"))};
    // Taken before the job, as the base for checking the thirty-day expiry.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // No cookies were saved beforehand, so the job has to get through the manual login before it
    // publishes. At a scale of 0.05 the 60 s login wait lasts 3 s.
    const auto [result, lines] = run_publish_job(items);

    EXPECT_TRUE(result);
    EXPECT_EQ(lines,
              QStringList({QStringLiteral("抖音 请在60秒内完成登录操作"), QStringLiteral("抖音 授权登录成功"),
                           QStringLiteral("抖音开始发布视频：登录后发布"),
                           QStringLiteral("抖音发布视频成功：登录后发布")}));
    EXPECT_EQ(site.login_count(), 1);
    // Opens the protected cookie file and compares its one cookie with the session the site
    // issued, so the next run can log in from the file.
    const Json saved = Json::parse(os::unprotect(test_support::read_bytes(cookie_path())).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site.session_cookie()["value"]);
    expect_trusted_for_days(before, 30);
    ASSERT_TRUE(site.wait_for_submissions(1));
    EXPECT_EQ(site.submissions()[0]["title"], "登录后发布");
}

}  // namespace
