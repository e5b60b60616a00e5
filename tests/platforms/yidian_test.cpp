#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>

#include "browser/cookie_file.h"
#include "core/db.h"
#include "core/log.h"
#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "sites/accounts.h"
#include "sites/qt_print.h"
#include "sites/yidian_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

const QString kUser = QStringLiteral("yidian_author");
const QString kPassword = QStringLiteral("yd'Pw\"77");

QString line(const char* what, const QString& title) {
    return QStringLiteral("一点号") + QString::fromUtf8(what) + title;
}

class YidianTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        site.set_credentials(kUser.toStdString(), kPassword.toStdString());
        site.start();
        app.write_hosts(site.base());
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
        account = sites::make_account(QStringLiteral("yidian"), kUser, kPassword);
        account.catename = QStringLiteral("体育");
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    QString cookie_path() const { return browser::cookie_file_path(QStringLiteral("yidian_"), account.id); }
    void save_login_cookies() {
        browser::save_cookie_file(cookie_path(), Json::array({site.session_cookie()}));
    }
    qint64 stored_expiry() const {
        return db::setting_account_select(account.gid).at(QStringLiteral("yidian")).cookie_expired_at;
    }
    QString media(const QString& name) {
        const QString path = app.file(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("bytes of " + name.toUtf8());
        return path;
    }
    VideoItem item(const QString& title) {
        VideoItem video;
        video.video_title = title;
        video.video_path = media(QStringLiteral("y.mp4"));
        video.image_path = media(QStringLiteral("y.jpg"));
        video.keys = {QStringLiteral("标签一"), QStringLiteral("标签二"), QStringLiteral("标签三")};
        return video;
    }
    std::pair<bool, QStringList> publish(const std::vector<VideoItem>& items) {
        const platforms::PublishJob* job =
            platforms::find_publish_job(QStringLiteral("publish_yidian_video"));
        if (!job) return {false, {QStringLiteral("publish_yidian_video is not registered")}};
        test_support::CapturedOutput output;
        const bool result = (*job)(account.gid, account, items);
        return {result, output.messages()};
    }

    test_support::TestAppDir app;
    sites::YidianSite site;
    AccountRecord account;
};

TEST_F(YidianTest, PublishesWithSavedCookiesChoosingTheFirstCategoryThatContainsTheText) {
    save_login_cookies();
    const QString title = QStringLiteral("一点号视频标题ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const auto [result, messages] = publish({item(title)});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({line("开始发布视频：", title), line("发布视频成功：", title)}));
    EXPECT_TRUE(site.posted_usernames().empty());
    // "体育赛事" comes before "体育" in the menu.
    EXPECT_EQ(site.submission(), nlohmann::json::parse(R"({"action": "publish",
        "title": "一点号视频标题ABCDEFGHIJKLMNOPQRSTU", "category": "体育赛事",
        "tags": ["标签一", "标签二", "标签三"], "cover_tab": "本地上传", "cover_confirmed": true,
        "video": "y.mp4", "cover": "y.jpg"})"));
}

TEST_F(YidianTest, APublishWithoutItsLastConfirmationIsSavedAsADraftAndStillReportedPublished) {
    site.set_final_confirmation(false);
    save_login_cookies();
    const VideoItem video = item(QStringLiteral("存为草稿"));
    const auto [result, messages] = publish({video});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({line("开始发布视频：", video.video_title),
                                     line("发布视频成功：", video.video_title)}));
    ASSERT_TRUE(site.wait_for_submissions(1));
    ASSERT_EQ(site.submissions().size(), 1u);
    EXPECT_EQ(site.submissions()[0]["action"], "draft");
    EXPECT_EQ(site.submissions()[0]["title"], "存为草稿");
}

TEST_F(YidianTest, PasswordLoginIsSubmittedAndTrustedAndLeavesTheExpiry) {
    core::set_pause_scale_for_tests(0.03);
    db::setting_account_update_cookie_expired_time(account.id, 2);
    const qint64 expiry = stored_expiry();
    const VideoItem video = item(QStringLiteral("登录后发布"));
    const auto [result, messages] = publish({video});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages,
              QStringList({QStringLiteral("一点号：登录状态失效，正在尝试密码登录"),
                           QStringLiteral("一点号：授权登录成功"), line("开始发布视频：", video.video_title),
                           line("发布视频成功：", video.video_title)}));
    EXPECT_EQ(site.posted_usernames(), std::vector<std::string>({kUser.toStdString()}));
    EXPECT_EQ(site.login_count(), 1);
    const std::optional<Json> saved = browser::read_cookie_file(cookie_path());
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0]["value"], site.session_cookie()["value"]);
    EXPECT_EQ(stored_expiry(), expiry);
    EXPECT_EQ(site.submission()["action"], "publish");
}

}  // namespace
