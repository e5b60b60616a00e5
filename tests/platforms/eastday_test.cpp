/*
 * Publishes videos through platforms::EastDay to a simulated site and compares the form it
 * received field by field. Further cases cover the fields that may be left alone or not matched,
 * and the password login that an operator finishes by hand. The login test reads the cookie file
 * and the stored expiry back, since to_home() itself only prints messages.
 */
#include "platforms/pages/eastday.h"

#include <gtest/gtest.h>

#include "sites/eastday_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using EastdayTest = test_support::PublisherTest<sites::EastdaySite, platforms::EastDay>;

// The login test gives this pair to both the site and the account, so the login can succeed only
// if the page fills in the account's own data.
const QString kEastdayUser = QStringLiteral("13800000001");
const QString kEastdayPassword = QStringLiteral("east-Pw-41");

TEST_F(EastdayTest, PublishesEveryFieldWithSavedCookies) {
    save_login_cookies();
    const QString title = QStringLiteral("东方号的视频标题一共有三十个字东方号的视频标题一共有三十个字");
    // Guards the example: the title has to be exactly 30 characters for the shortening below to
    // show.
    ASSERT_EQ(title.size(), 30);
    const VideoItem video = item(QStringLiteral("e"), title, QStringLiteral("简介\n第二行"));
    auto eastday = page();
    const QStringList lines = console([&] {
        eastday->to_home();
        EXPECT_TRUE(eastday->publish_video(video.video_path, video.video_title, video.video_desc,
                                           video.image_path, QStringLiteral(" 体育 "), video.keys));
    });

    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(site.posted_usernames().empty());
    // The title arrives with 28 of its 30 characters, the final "个字" cut off. The category keeps
    // its surrounding spaces, and no user name was posted because the cookies were enough.
    EXPECT_EQ(site.submission(),
              nlohmann::json::parse(R"({"title": "东方号的视频标题一共有三十个字东方号的视频标题一共有三十",
        "description": "简介\n第二行", "tags": ["旅游", "美食", "风景"], "cover_mode": "custom",
        "cropped": true, "categories": [" 体育 "], "confirmed": true, "injected": false,
        "video": "e.mp4", "cover": "e.jpg"})"));
}

TEST_F(EastdayTest, EmptyDescriptionIsSkippedAndTheCategoryMustMatchExactlyAsText) {
    // One input pair and what the site should receive for it. An empty category list also means
    // that the operator must be told.
    struct Case {
        QString description;
        QString catename;
        std::string description_sent;
        std::vector<std::string> categories;
    };
    // The page's category is " 体育 " with spaces, so "体育" does not match it. The third category
    // would set window.injected if it were pasted into a double-quoted script string; it has to be
    // compared as plain text.
    const Case cases[] = {
        // The page's own text stays: the field was not touched.
        {QString(), QStringLiteral(" 体育 "), "页面自带的简介", {" 体育 "}},
        // No trimming on either side; a text that matches nothing is told to the operator.
        {QStringLiteral("有简介"), QStringLiteral("体育"), "有简介", {}},
        {QStringLiteral("有简介"), QStringLiteral("\"||(window.injected=true)||\""), "有简介", {}},
    };
    save_login_cookies();
    auto eastday = page();
    eastday->to_home();
    size_t count = 0;
    for (const Case& c : cases) {
        const VideoItem video = item(QStringLiteral("e"), QStringLiteral("东方号视频"), c.description);
        const QStringList lines = console([&] {
            EXPECT_TRUE(eastday->publish_video(video.video_path, video.video_title, video.video_desc,
                                               video.image_path, c.catename, video.keys));
        });
        // An unmatched category is reported but does not stop the item, which is published with
        // the page's default. A matched one prints nothing.
        EXPECT_EQ(lines, c.categories.empty()
                             ? QStringList({QStringLiteral("东方号：未找到分类“") + c.catename +
                                            QStringLiteral("”，按页面默认分类发布")})
                             : QStringList());
        // Submissions are counted from 1, so the counter is raised before it is used and each case
        // reads its own.
        const nlohmann::json submitted = site.submission(++count);
        EXPECT_EQ(submitted["description"], c.description_sent) << c.catename.toStdString();
        EXPECT_EQ(submitted["categories"], c.categories) << c.catename.toStdString();
        EXPECT_EQ(submitted["injected"], false) << c.catename.toStdString();
    }
}

TEST_F(EastdayTest, PasswordLoginWaitsForTheOperatorSavesTheCookiesAndLeavesTheExpiry) {
    // The 30 s wait, scaled, must leave the stand-in's operator time to log in.
    core::set_pause_scale_for_tests(0.05);
    site.set_credentials(kEastdayUser.toStdString(), kEastdayPassword.toStdString());
    account.username = kEastdayUser;
    account.password = kEastdayPassword;
    // Stores a known expiry first, so the comparison at the end can tell whether the login changed
    // it.
    store::setting_account_update_cookie_expired_time(account.id, 2);
    const qint64 expiry = stored_expiry();
    auto eastday = page();
    const QStringList lines = console([&] { eastday->to_home(); });

    EXPECT_EQ(lines, QStringList({QStringLiteral("东方号：登录状态失效，正在尝试密码登录"),
                                  QStringLiteral("请在15秒内手动输入验证码，且点击登录按钮"),
                                  QStringLiteral("东方号：授权登录成功")}));
    // The user name was posted once, so the form was not sent a second time while waiting for the
    // operator.
    EXPECT_EQ(site.posted_usernames(), std::vector<std::string>({kEastdayUser.toStdString()}));
    EXPECT_EQ(site.login_count(), 1);
    const std::optional<browser::Json> saved = browser::read_cookie_file(cookie_path());
    // Checks both that the file could be read and that it holds one cookie, since the next line
    // takes the first entry.
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0]["value"], site.session_cookie()["value"]);
    // Unlike the manual logins of the other platforms tested here, this login saves the cookies
    // but leaves the expiry untouched.
    EXPECT_EQ(stored_expiry(), expiry);
}

}  // namespace
