#include "platforms/pages/yidian.h"

#include <gtest/gtest.h>

#include "sites/yidian_site.h"
#include "support/publisher_test.h"
#include "support/qt_print.h"

namespace {

using YidianTest = test_support::PublisherTest<sites::YidianSite, platforms::YiDian>;

const QString kYidianUser = QStringLiteral("yidian_author");
// Contains both kinds of quote, so a password placed unescaped in a script or selector string
// would break the login.
const QString kYidianPassword = QStringLiteral("yd'Pw\"77");

TEST_F(YidianTest, PublishesWithSavedCookiesChoosingTheFirstCategoryThatContainsTheText) {
    save_login_cookies();
    // The title has 33 characters, 7 Chinese and 26 letters. The submission is expected to hold
    // 28, so the cut falls after U, the 21st letter.
    const VideoItem video =
        item(QStringLiteral("y"), QStringLiteral("一点号视频标题ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    auto yidian = page();
    const QStringList lines = console([&] {
        yidian->to_home();
        EXPECT_EQ(yidian->publish_video(video.video_path, video.video_title, video.image_path,
                                        QStringLiteral("体育"), video.keys),
                  platforms::PublishResult::Kind::Published);
    });

    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(site.posted_usernames().empty());
    // "体育赛事" comes before "体育" in the menu.
    EXPECT_EQ(site.submission(), nlohmann::json::parse(R"({"action": "publish",
        "title": "一点号视频标题ABCDEFGHIJKLMNOPQRSTU", "category": "体育赛事",
        "tags": ["旅游", "美食", "风景"], "cover_tab": "本地上传", "cover_confirmed": true,
        "video": "y.mp4", "cover": "y.jpg"})"));
}

TEST_F(YidianTest, APublishWithoutItsLastConfirmationIsSavedAsADraftAndTheJobSaysSo) {
    site.set_final_confirmation(false);
    save_login_cookies();
    // The job takes no category argument, unlike the direct publish_video call above, so the
    // category is set on the account.
    account.catename = QStringLiteral("科技");
    const VideoItem video = item(QStringLiteral("y"), QStringLiteral("存为草稿"));
    const auto [result, lines] = run_publish_job({video});

    // A draft still counts as success in the job's result; only the console line tells it from a
    // published video.
    EXPECT_TRUE(result);
    EXPECT_EQ(lines, QStringList({QStringLiteral("一点号开始发布视频：存为草稿"),
                                  QStringLiteral("一点号发布未成功，已存为草稿：存为草稿")}));
    ASSERT_TRUE(site.wait_for_submissions(1));
    // Exactly one submission means the job did not try the item again after the draft was saved.
    ASSERT_EQ(site.submissions().size(), 1u);
    EXPECT_EQ(site.submissions()[0]["action"], "draft");
    EXPECT_EQ(site.submissions()[0]["title"], "存为草稿");
}

TEST_F(YidianTest, PasswordLoginIsSubmittedAndTrustedAndLeavesTheExpiry) {
    site.set_credentials(kYidianUser.toStdString(), kYidianPassword.toStdString());
    account.username = kYidianUser;
    account.password = kYidianPassword;
    // Stores a known expiry before the login, so that the comparison at the end can show the
    // password login left it alone.
    store::setting_account_update_cookie_expired_time(account.id, 2);
    const qint64 expiry = stored_expiry();
    auto yidian = page();
    const QStringList lines = console([&] { yidian->to_home(); });

    EXPECT_EQ(lines, QStringList({QStringLiteral("一点号：登录状态失效，正在尝试密码登录"),
                                  QStringLiteral("一点号：授权登录成功")}));
    EXPECT_EQ(site.posted_usernames(), std::vector<std::string>({kYidianUser.toStdString()}));
    EXPECT_EQ(site.login_count(), 1);
    const std::optional<browser::Json> saved = browser::read_cookie_file(cookie_path());
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0]["value"], site.session_cookie()["value"]);
    EXPECT_EQ(stored_expiry(), expiry);
}

}  // namespace
