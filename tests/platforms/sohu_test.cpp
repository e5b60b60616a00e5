#include "platforms/sohu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>

#include "browser/cookie_file.h"
#include "browser/webdriver_factory.h"
#include "core/log.h"
#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "sites/accounts.h"
#include "sites/qt_print.h"
#include "sites/sohu_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

QString line(const char* what, const QString& title) {
    return QStringLiteral("搜狐号") + QString::fromUtf8(what) + title;
}

class SohuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        site.start();
        app.write_hosts(site.base());
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
        account = sites::make_account(QStringLiteral("sohu"));
        browser::save_cookie_file(browser::cookie_file_path(QStringLiteral("sohu_"), account.id),
                                  Json::array({site.session_cookie()}));
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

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

    test_support::TestAppDir app;
    sites::SohuSite site;
    AccountRecord account;
};

TEST_F(SohuTest, PublishesTitleDescriptionCoverAndCategoriesButNoTags) {
    site.set_alert_on_form(true);
    account.catename = QStringLiteral("体育");
    account.sub_catename = QStringLiteral("篮球");
    const VideoItem video = item(QStringLiteral("搜狐 \"视频\""));
    const platforms::PublishJob* job = platforms::find_publish_job(QStringLiteral("publish_sohu_video"));
    ASSERT_TRUE(job);
    test_support::CapturedOutput output;
    EXPECT_TRUE((*job)(account.gid, account, {video}));

    EXPECT_EQ(output.messages(), QStringList({line("开始发布视频：", video.video_title),
                                              line("发布视频成功：", video.video_title)}));
    EXPECT_EQ(site.login_count(), 0);
    // Title and description replace what the page filled in; the padded category matches after trimming.
    EXPECT_EQ(site.submission(),
              nlohmann::json::parse(R"({"title": "搜狐 \"视频\"", "abstract": "简介：搜狐 \"视频\"",
        "categories": ["  体育  "], "sub_categories": ["篮球"], "tags": [], "injected": false,
        "video": "v.mp4", "cover": "v.jpg", "cover_confirmed": true})"));
    const std::vector<sites::Upload> uploads = site.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].kind + ":" + uploads[0].file_name, "video:v.mp4");
    EXPECT_EQ(uploads[1].kind + ":" + uploads[1].file_name, "cover:v.jpg");
}

// One logged-in browser for the table; each case publishes once.
TEST_F(SohuTest, CategoryTextsMatchExactlyAsTextAndAnEmptySubCategoryIsSkipped) {
    struct Case {
        QString catename;
        QString sub_catename;
        std::vector<std::string> categories;
        std::vector<std::string> sub_categories;
    };
    const QString breakout = QStringLiteral("'||(window.injected=true)||'");
    const Case cases[] = {
        // The empty sub-category entry is not clicked: the step did not run.
        {QStringLiteral("他说\"好\"和'行'"), QString(), {"他说\"好\"和'行'"}, {}},
        {breakout, breakout, {}, {}},
        {QStringLiteral("科"), QStringLiteral("足球"), {}, {"足球"}},
    };
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(true);
    ASSERT_TRUE(driver);
    platforms::Sohu page(*platforms::find_platform(QStringLiteral("sohu")), *driver, account);
    ASSERT_TRUE(page.to_home());
    const VideoItem video = item(QStringLiteral("分类"));
    size_t count = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(page.publish_video(video.video_path, video.video_title, video.video_desc,
                                       video.image_path, c.catename, c.sub_catename, video.keys));
        const nlohmann::json submitted = site.submission(++count);
        EXPECT_EQ(submitted["categories"], c.categories) << c.catename.toStdString();
        EXPECT_EQ(submitted["sub_categories"], c.sub_categories) << c.sub_catename.toStdString();
        EXPECT_EQ(submitted["injected"], false) << c.catename.toStdString();
    }
}

}  // namespace
