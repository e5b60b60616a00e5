#include "platforms/qqom.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>

#include "browser/cookie_file.h"
#include "browser/webdriver_factory.h"
#include "core/db.h"
#include "core/log.h"
#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "sites/accounts.h"
#include "sites/qqom_site.h"
#include "sites/qt_print.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

QString line(const char* what, const QString& title) {
    return QStringLiteral("企鹅号") + QString::fromUtf8(what) + title;
}

class QqomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        site.start();
        app.write_hosts(site.base());
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
        account = sites::make_account(QStringLiteral("qq_om"));
        account.sub_catename = QStringLiteral("娱乐");
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    QString cookie_path() const { return browser::cookie_file_path(QStringLiteral("qqom_"), account.id); }
    void save_login_cookies() {
        browser::save_cookie_file(cookie_path(), Json::array({site.session_cookie()}));
    }
    qint64 stored_expiry() const {
        return db::setting_account_select(account.gid).at(QStringLiteral("qq_om")).cookie_expired_at;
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
        video.video_desc = QStringLiteral("简介：") + title;
        video.video_path = media(QStringLiteral("v.mp4"));
        video.image_path = media(QStringLiteral("v.jpg"));
        video.keys = {QStringLiteral("标签一"), QStringLiteral("标签二"), QStringLiteral("标签三")};
        return video;
    }
    std::pair<bool, QStringList> publish(const std::vector<VideoItem>& items) {
        const platforms::PublishJob* job = platforms::find_publish_job(QStringLiteral("publish_qq_om_video"));
        if (!job) return {false, {QStringLiteral("publish_qq_om_video is not registered")}};
        test_support::CapturedOutput output;
        const bool result = (*job)(account.gid, account, items);
        return {result, output.messages()};
    }

    test_support::TestAppDir app;
    sites::QqomSite site;
    AccountRecord account;
};

TEST_F(QqomTest, SavesADraftThenPublishesWithDescriptionSubCategoryTagsAndCover) {
    save_login_cookies();
    const VideoItem video = item(QStringLiteral("企鹅号视频"));
    const auto [result, messages] = publish({video});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({line("开始发布视频：", video.video_title),
                                     line("发布视频成功：", video.video_title)}));
    EXPECT_EQ(site.login_count(), 0);
    ASSERT_TRUE(site.wait_for_submissions(2));
    const nlohmann::json filled = {{"description", "简介：企鹅号视频"},
                                   {"sub_category", "娱乐"},
                                   {"tags", {"标签一", "标签二", "标签三"}},
                                   {"video", "v.mp4"},
                                   {"cover", "v.jpg"}};
    const std::vector<nlohmann::json> submitted = site.submissions();
    ASSERT_EQ(submitted.size(), 2u);
    nlohmann::json draft = filled, published = filled;
    draft["action"] = "draft";
    published["action"] = "publish";
    EXPECT_EQ(submitted[0], draft);
    EXPECT_EQ(submitted[1], published);
}

TEST_F(QqomTest, APublishStepFailingAfterTheDraftFailsTheItem) {
    site.set_publish_button(false);
    save_login_cookies();
    const VideoItem video = item(QStringLiteral("只存了草稿"));
    const auto [result, messages] = publish({video});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({line("开始发布视频：", video.video_title),
                                     line("发布视频失败：", video.video_title)}));
    ASSERT_EQ(site.submissions().size(), 1u);
    EXPECT_EQ(site.submissions()[0]["action"], "draft");
}

TEST_F(QqomTest, ManualLoginIsTrustedForTwelveHours) {
    core::set_pause_scale_for_tests(0.05);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const VideoItem video = item(QStringLiteral("登录后发布"));
    const auto [result, messages] = publish({video});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({QStringLiteral("腾讯企鹅号：登录状态失效，请在60秒内手动登录"),
                                     QStringLiteral("腾讯企鹅号：授权登录成功"),
                                     line("开始发布视频：", video.video_title),
                                     line("发布视频成功：", video.video_title)}));
    EXPECT_EQ(site.login_count(), 1);
    const std::optional<Json> saved = browser::read_cookie_file(cookie_path());
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0]["value"], site.session_cookie()["value"]);
    const qint64 half_day = 12 * 3600;
    EXPECT_GE(stored_expiry(), before + half_day);
    EXPECT_LE(stored_expiry(), QDateTime::currentSecsSinceEpoch() + half_day);
}

// One logged-in browser for the table: each case publishes once and reads the sub-category the page got.
TEST_F(QqomTest, SubCategoryIsChosenByContainmentOfAQuotedLiteral) {
    struct Case {
        std::vector<std::string> entries;
        QString sub_catename;
        std::string chosen;
    };
    const Case cases[] = {
        // The first entry that contains the text wins, even when a later one equals it.
        {{"体育赛事", "体育"}, QStringLiteral("体育"), "体育赛事"},
        {{"体育", "他说\"好\"和'行'"}, QStringLiteral("他说\"好\"和'行'"), "他说\"好\"和'行'"},
        // Text that would close the literal and widen the match selects nothing; the item still goes out.
        {{"体育", "娱乐"}, QStringLiteral("\") or (\""), ""},
    };
    save_login_cookies();
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(true);
    ASSERT_TRUE(driver);
    platforms::QQOM page(*platforms::find_platform(QStringLiteral("qq_om")), *driver, account);
    ASSERT_TRUE(page.to_home());
    const VideoItem video = item(QStringLiteral("分类"));
    size_t count = 0;
    for (const Case& c : cases) {
        site.set_sub_categories(c.entries);
        EXPECT_TRUE(page.publish_video(video, QStringLiteral("不使用"), c.sub_catename));
        count += 2;
        ASSERT_TRUE(site.wait_for_submissions(count));
        EXPECT_EQ(site.submissions().back()["sub_category"], c.chosen) << c.sub_catename.toStdString();
    }
}

}  // namespace
