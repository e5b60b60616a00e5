/*
 * Publishes through the Kuaishou page object against a local site and compares what that site
 * received with what was asked for. Two of the tests put login cookies in place before to_home(),
 * so they begin logged in, while the last one leaves them out and runs the whole publish job,
 * manual login included. Submissions are read only after wait_for_submissions() has seen the
 * expected number, because the site records them on its own side of the browser.
 */
#include "platforms/pages/kuaishou.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "browser/webdriver_error.h"
#include "core/os.h"
#include "sites/kuaishou_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using browser::Json;
using KuaiShouTest = test_support::PublisherTest<sites::KuaiShouSite, platforms::KuaiShou>;

// The entry is listed with blanks around it and asked for without them, so a match needs the
// page's text trimmed first. The submission still carries the untrimmed text, which shows that the
// entry itself was clicked.
TEST_F(KuaiShouTest, TitleGoesIntoTheDescriptionAndTheCategoryMatchesItsTrimmedEntryExactly) {
    struct Case {
        QString category;
        Json clicked;  // the entry's text as the page shows it, null when none was clicked
    };
    const Case cases[] = {
        {QStringLiteral("美食"), "  美食  "},
        {QStringLiteral("不存在的分类"), nullptr},
        {QString::fromStdString(test_support::kHostileCategory), test_support::kHostileCategory},
    };
    site.set_categories({"  美食  ", "游戏", test_support::kHostileCategory});
    save_login_cookies();
    auto kuaishou = page();
    kuaishou->to_home();
    // Both kinds of quote and a backslash would end or alter a string literal if the title were
    // pasted into a script unescaped, so the title has to come back unchanged as the description.
    const QString title = QStringLiteral("标题 \"引号\" '撇号' \\反斜杠");
    int stem = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category.toStdString());
        // Gives the items the stems 1, 2 and 3, so the newest submission and upload can be matched
        // to the current case by file name.
        const QString video = QString::number(++stem);
        const QStringList lines =
            console([&] { EXPECT_TRUE(kuaishou->publish_video(item(video, title), c.category)); });
        // An unknown category still publishes, under the page's default, and the operator is told.
        EXPECT_EQ(lines, c.clicked.is_null() ? QStringList({QStringLiteral("快手：未找到分类“") + c.category +
                                                            QStringLiteral("”，按页面默认分类发布")})
                                             : QStringList());
        // The count is cumulative because one page publishes all the cases. It is an ASSERT since
        // back() on an empty list would be undefined.
        ASSERT_TRUE(site.wait_for_submissions(stem));
        EXPECT_EQ(site.submissions().back(), Json({{"description", title.toStdString()},
                                                   {"video", video.toStdString() + ".mp4"},
                                                   {"category", c.clicked},
                                                   {"injected", false}}));
        EXPECT_EQ(site.uploads().back().bytes,
                  test_support::read_bytes(app.file(video + ".mp4")).toStdString());
    }
    EXPECT_EQ(site.login_count(), 0);
}

// The timeout leaves publish_video() as an exception, not as a false result. The same page object
// then takes the next item without another to_home(), so the failed item must not leave it stuck.
TEST_F(KuaiShouTest, UploadThatNeverFinishesFailsThatItemAndTheNextOnePublishes) {
    site.refuse_upload_of("stuck.mp4");
    save_login_cookies();
    auto kuaishou = page();
    kuaishou->to_home();

    EXPECT_THROW(kuaishou->publish_video(item(QStringLiteral("stuck"), QStringLiteral("卡住")),
                                         QStringLiteral("游戏")),
                 browser::TimeoutError);
    EXPECT_TRUE(kuaishou->publish_video(item(QStringLiteral("next"), QStringLiteral("照常")),
                                        QStringLiteral("游戏")));
    ASSERT_TRUE(site.wait_for_submissions(1));
    // One submission for two items: the refused upload must not have been submitted under any
    // name.
    EXPECT_EQ(site.submissions().size(), 1u);
    EXPECT_EQ(site.submissions()[0]["video"], "next.mp4");
    EXPECT_EQ(site.submissions()[0]["category"], "游戏");
}

TEST_F(KuaiShouTest, MissingCookiesTakeTheManualLoginInThePublishJobAndTrustItThirtyDays) {
    // Long enough for the stand-in's login to answer within the scaled 60 s wait.
    core::set_pause_scale_for_tests(0.05);
    account.catename = QStringLiteral("生活");
    const std::vector<VideoItem> items = {item(QStringLiteral("a"), QStringLiteral("登录后发布"))};
    // Taken before the job starts, so it is a lower bound for the moment from which the thirty
    // days are counted.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto [result, lines] = run_publish_job(items);

    EXPECT_TRUE(result);
    EXPECT_EQ(lines,
              QStringList({QStringLiteral("快手 请在60秒内完成登录操作"), QStringLiteral("快手 授权登录成功"),
                           QStringLiteral("快手开始发布视频：登录后发布"),
                           QStringLiteral("快手发布视频成功：登录后发布")}));
    EXPECT_EQ(site.login_count(), 1);
    // The cookie file is protected on disk and has to pass through os::unprotect() before it is
    // JSON again.
    const Json saved = Json::parse(os::unprotect(test_support::read_bytes(cookie_path())).toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["value"], site.session_cookie()["value"]);
    expect_trusted_for_days(before, 30);
    // The job hands the account's category to the page.
    ASSERT_TRUE(site.wait_for_submissions(1));
    EXPECT_EQ(site.submissions()[0]["category"], "生活");
}

}  // namespace
