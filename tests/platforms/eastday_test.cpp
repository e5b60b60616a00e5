#include "platforms/eastday.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>

#include "browser/cookie_file.h"
#include "browser/webdriver_factory.h"
#include "core/db.h"
#include "core/log.h"
#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "sites/accounts.h"
#include "sites/eastday_site.h"
#include "sites/qt_print.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

const QString kUser = QStringLiteral("13800000001");
const QString kPassword = QStringLiteral("east-Pw-41");

QString line(const char* what, const QString& title) {
    return QStringLiteral("东方号") + QString::fromUtf8(what) + title;
}

class EastdayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        site.set_credentials(kUser.toStdString(), kPassword.toStdString());
        site.start();
        app.write_hosts(site.base());
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
        account = sites::make_account(QStringLiteral("eastday"), kUser, kPassword);
        account.catename = QStringLiteral(" 体育 ");
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    QString cookie_path() const { return browser::cookie_file_path(QStringLiteral("eastday_"), account.id); }
    void save_login_cookies() {
        browser::save_cookie_file(cookie_path(), Json::array({site.session_cookie()}));
    }
    qint64 stored_expiry() const {
        return db::setting_account_select(account.gid).at(QStringLiteral("eastday")).cookie_expired_at;
    }
    QString media(const QString& name) {
        const QString path = app.file(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("bytes of " + name.toUtf8());
        return path;
    }
    VideoItem item(const QString& title, const QString& description) {
        VideoItem video;
        video.video_title = title;
        video.video_desc = description;
        video.video_path = media(QStringLiteral("e.mp4"));
        video.image_path = media(QStringLiteral("e.jpg"));
        video.keys = {QStringLiteral("标签一"), QStringLiteral("标签二"), QStringLiteral("标签三")};
        return video;
    }
    std::pair<bool, QStringList> publish(const std::vector<VideoItem>& items) {
        const platforms::PublishJob* job =
            platforms::find_publish_job(QStringLiteral("publish_eastday_video"));
        if (!job) return {false, {QStringLiteral("publish_eastday_video is not registered")}};
        test_support::CapturedOutput output;
        const bool result = (*job)(account.gid, account, items);
        return {result, output.messages()};
    }

    test_support::TestAppDir app;
    sites::EastdaySite site;
    AccountRecord account;
};

TEST_F(EastdayTest, PublishesEveryFieldWithSavedCookies) {
    save_login_cookies();
    const QString title = QStringLiteral("东方号的视频标题一共有三十个字东方号的视频标题一共有三十个字");
    ASSERT_EQ(title.size(), 30);
    const auto [result, messages] = publish({item(title, QStringLiteral("简介\n第二行"))});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({line("开始发布视频：", title), line("发布视频成功：", title)}));
    EXPECT_TRUE(site.posted_usernames().empty());
    EXPECT_EQ(site.submission(),
              nlohmann::json::parse(R"({"title": "东方号的视频标题一共有三十个字东方号的视频标题一共有三十",
        "description": "简介\n第二行", "tags": ["标签一", "标签二", "标签三"], "cover_mode": "custom",
        "cropped": true, "categories": [" 体育 "], "confirmed": true, "injected": false,
        "video": "e.mp4", "cover": "e.jpg"})"));
}

// One logged-in browser for the table; each case publishes once.
TEST_F(EastdayTest, EmptyDescriptionIsSkippedAndTheCategoryMustMatchExactlyAsText) {
    struct Case {
        QString description;
        QString catename;
        std::string description_sent;
        std::vector<std::string> categories;
    };
    const Case cases[] = {
        // The page's own text stays: the field was not touched.
        {QString(), QStringLiteral(" 体育 "), "页面自带的简介", {" 体育 "}},
        // No trimming on either side.
        {QStringLiteral("有简介"), QStringLiteral("体育"), "有简介", {}},
        {QStringLiteral("有简介"), QStringLiteral("\"||(window.injected=true)||\""), "有简介", {}},
    };
    save_login_cookies();
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(true);
    ASSERT_TRUE(driver);
    platforms::EastDay page(*platforms::find_platform(QStringLiteral("eastday")), *driver, account);
    page.to_home();
    size_t count = 0;
    for (const Case& c : cases) {
        const VideoItem video = item(QStringLiteral("东方号视频"), c.description);
        EXPECT_TRUE(page.publish_video(video.video_path, video.video_title, video.video_desc,
                                       video.image_path, c.catename, video.keys));
        const nlohmann::json submitted = site.submission(++count);
        EXPECT_EQ(submitted["description"], c.description_sent) << c.catename.toStdString();
        EXPECT_EQ(submitted["categories"], c.categories) << c.catename.toStdString();
        EXPECT_EQ(submitted["injected"], false) << c.catename.toStdString();
    }
}

TEST_F(EastdayTest, PasswordLoginWaitsForTheOperatorSavesTheCookiesAndLeavesTheExpiry) {
    core::set_pause_scale_for_tests(0.05);
    db::setting_account_update_cookie_expired_time(account.id, 2);
    const qint64 expiry = stored_expiry();
    const VideoItem video = item(QStringLiteral("登录后发布"), QStringLiteral("简介"));
    const auto [result, messages] = publish({video});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages,
              QStringList({QStringLiteral("东方号：登录状态失效，正在尝试密码登录"),
                           QStringLiteral("请在15秒内手动输入验证码，且点击登录按钮"),
                           QStringLiteral("东方号：授权登录成功"), line("开始发布视频：", video.video_title),
                           line("发布视频成功：", video.video_title)}));
    EXPECT_EQ(site.posted_usernames(), std::vector<std::string>({kUser.toStdString()}));
    EXPECT_EQ(site.login_count(), 1);
    const std::optional<Json> saved = browser::read_cookie_file(cookie_path());
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0]["value"], site.session_cookie()["value"]);
    EXPECT_EQ(stored_expiry(), expiry);
    EXPECT_EQ(site.submission()["title"], "登录后发布");
}

}  // namespace
