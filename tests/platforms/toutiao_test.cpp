/*
 * Takes videos through Toutiao's upload form on a test site and checks the submitted fields, the
 * uploaded bytes and the operator's lines, then covers the manual login that happens when cookies
 * are missing. Some tests drive the page directly with to_home() and publish_video(), while one
 * runs the whole publish job, which adds its own progress lines. Submissions are waited for before
 * they are read.
 */
#include "platforms/pages/toutiao.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "browser/webdriver_error.h"
#include "core/os.h"
#include "sites/toutiao_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using browser::Json;

const QString kPrompt = QStringLiteral("今日头条：登录状态失效，请在60秒内手动登录");
const QString kToutiaoLoggedIn = QStringLiteral("今日头条 授权登录成功");

// Builds the lines that carry a title: "发布视频成功：" with the title "登录后发布" gives "今日头条发布视频成功：登录后发布".
QString line(const char* what, const QString& title) {
    return QStringLiteral("今日头条") + QString::fromUtf8(what) + title;
}

using ToutiaoTest = test_support::PublisherTest<sites::ToutiaoSite, platforms::Toutiao>;

TEST_F(ToutiaoTest, SavedLoginPublishesEveryItemThroughTheUploadForm) {
    site.set_alert_on_upload_form(true);
    site.set_resolution_dialog(true);
    save_login_cookies();
    // The two values of original cover both choices on the form: 2 is submitted as "原创" and 0 as
    // "转载". The first item also has quotes, angle brackets and a line break, which must arrive
    // unchanged.
    const std::vector<VideoItem> items = {
        item(QStringLiteral("a"), QStringLiteral("第一条 \"视频\" <原创>"), QStringLiteral("简介一\n第二行"),
             2),
        item(QStringLiteral("b"), QStringLiteral("第二条视频"), QStringLiteral("简介二"), 0),
    };
    auto toutiao = page();
    const QStringList lines = console([&] {
        toutiao->to_home();
        // Both items go through the same page object, so nothing from the first may remain in the
        // second's form.
        for (const VideoItem& video : items) EXPECT_TRUE(toutiao->publish_video(video));
    });

    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(site.login_count(), 0);
    // A submission may reach the site after publish_video() has returned, so the test waits for
    // both before reading them.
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
    // Each item uploads its video and then its cover. The bytes are compared with the files on
    // disk, so a right name with wrong content fails too.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(uploads[i].kind, expected[i].first);
        EXPECT_EQ(uploads[i].file_name, expected[i].second);
        EXPECT_EQ(
            uploads[i].bytes,
            test_support::read_bytes(app.file(QString::fromStdString(expected[i].second))).toStdString());
    }
}

TEST_F(ToutiaoTest, UploadThatNeverSucceedsFailsTheItemAndTheNextOneStillGoesUp) {
    site.set_cover_confirmations(0);
    site.refuse_upload_of("a.mp4");
    save_login_cookies();
    auto toutiao = page();
    toutiao->to_home();
    const QStringList lines = console([&] {
        // A refused upload ends in an exception and not in a false result, and the page must still
        // be usable for the next item.
        EXPECT_THROW(toutiao->publish_video(item(QStringLiteral("a"), QStringLiteral("上传会失败"))),
                     browser::TimeoutError);
        EXPECT_TRUE(toutiao->publish_video(item(QStringLiteral("b"), QStringLiteral("照常发布"))));
    });

    // The cover dialog asked for none of its three confirmations: one bare line each, then the item goes on.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    for (const QString& bare : lines)
        EXPECT_TRUE(bare.startsWith(QStringLiteral("no such element"))) << bare.toStdString();
    ASSERT_TRUE(site.wait_for_submissions(1));
    EXPECT_EQ(site.submissions().size(), 1u);
    EXPECT_EQ(site.submissions()[0]["title"], "照常发布");
    EXPECT_EQ(site.submissions()[0]["confirmations"], 0);
}

TEST_F(ToutiaoTest, MissingCookiesTakeTheManualLoginInThePublishJobAndTrustItThirtyDays) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    const std::vector<VideoItem> items = {item(QStringLiteral("a"), QStringLiteral("登录后发布"))};
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto [result, lines] = run_publish_job(items);

    EXPECT_TRUE(result);
    // The order shows that the login is finished before the job announces the first video.
    EXPECT_EQ(lines, QStringList({kPrompt, kToutiaoLoggedIn, line("开始发布视频：", items[0].video_title),
                                  line("发布视频成功：", items[0].video_title)}));
    EXPECT_EQ(site.login_count(), 1);
    // The saved file is protected, so its bytes are unprotected before parsing.
    const Json saved = Json::parse(os::unprotect(test_support::read_bytes(cookie_path())).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["name"], "sid");
    EXPECT_EQ(saved[0]["value"], site.session_cookie()["value"]);
    expect_trusted_for_days(before, 30);
    ASSERT_TRUE(site.wait_for_submissions(1));
}

TEST_F(ToutiaoTest, LoginNotFinishedInTimeSavesNothingAndKeepsTheExpiry) {
    site.set_accept_login(false);
    store::setting_account_update_cookie_expired_time(account.id, 2);
    // Read back after the update, so the comparison at the end uses the value as the store keeps
    // it.
    const qint64 expiry = stored_expiry();
    auto toutiao = page();
    // The timeout leaves to_home() as an exception, so a caller does not go on to publish without
    // a login.
    const QStringList lines = console([&] { EXPECT_THROW(toutiao->to_home(), browser::TimeoutError); });

    EXPECT_EQ(lines, QStringList({kPrompt}));
    EXPECT_FALSE(QFile::exists(cookie_path()));
    EXPECT_EQ(stored_expiry(), expiry);
    EXPECT_TRUE(site.uploads().empty());
}

}  // namespace
