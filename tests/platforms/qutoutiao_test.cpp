#include "platforms/qutoutiao.h"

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
#include "sites/qt_print.h"
#include "sites/qutoutiao_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using browser::Json;

const QString kUser = QStringLiteral("qtt@example.cn");
const QString kPassword = QStringLiteral("qtt-Pw-93");

QString line(const char* what, const QString& title) {
    return QStringLiteral("趣头条") + QString::fromUtf8(what) + title;
}

class QutoutiaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        site.set_credentials(kUser.toStdString(), kPassword.toStdString());
        site.start();
        app.write_hosts(site.base());
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
        account = sites::make_account(QStringLiteral("qutoutiao"), kUser, kPassword);
        account.catename = QStringLiteral("体育");
        account.sub_catename = QStringLiteral("明星");
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    QString cookie_path() const { return browser::cookie_file_path(QStringLiteral("qutoutiao_"), account.id); }
    void save_login_cookies() {
        browser::save_cookie_file(cookie_path(), Json::array({site.session_cookie()}));
    }
    qint64 stored_expiry() const {
        return db::setting_account_select(account.gid).at(QStringLiteral("qutoutiao")).cookie_expired_at;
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
        video.video_desc = QStringLiteral("趣头条简介");
        video.video_path = media(QStringLiteral("q.mp4"));
        video.image_path = media(QStringLiteral("q.jpg"));
        video.keys = {QStringLiteral("标签一"), QStringLiteral("标签二"), QStringLiteral("标签三")};
        return video;
    }
    std::pair<bool, QStringList> publish(const std::vector<VideoItem>& items) {
        const platforms::PublishJob* job =
            platforms::find_publish_job(QStringLiteral("publish_qutoutiao_video"));
        if (!job) return {false, {QStringLiteral("publish_qutoutiao_video is not registered")}};
        test_support::CapturedOutput output;
        const bool result = (*job)(account.gid, account, items);
        return {result, output.messages()};
    }

    test_support::TestAppDir app;
    sites::QutoutiaoSite site;
    AccountRecord account;
};

TEST_F(QutoutiaoTest, PublishesWithSavedCookiesReplacingThePageTitleWithTheFirst28Characters) {
    save_login_cookies();
    const QString title = QStringLiteral("趣头条😀视频标题有三十个字符长长长长长长长长长长长长长长长尾");
    ASSERT_EQ(title.toUcs4().size(), 30);
    const auto [result, messages] = publish({item(title)});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({line("开始发布视频：", title), line("发布视频成功：", title)}));
    EXPECT_TRUE(site.posted_usernames().empty());
    EXPECT_EQ(site.submission(),
              nlohmann::json::parse(R"({"title": "趣头条😀视频标题有三十个字符长长长长长长长长长长长长长长",
        "description": "趣头条简介", "entries": ["体育/明星"], "tags": ["标签一", "标签二", "标签三"],
        "cover_tab": "本地上传", "cropped": true, "third": true, "video": "q.mp4", "cover": "q.jpg"})"));
}

// One logged-in browser for the table; each case publishes once.
TEST_F(QutoutiaoTest, CategoryGroupAndOptionalStepsOfTheForm) {
    struct Case {
        QString catename;
        QString sub_catename;
        bool description_box;
        bool third_button;
        std::vector<std::string> entries;
        QStringList bare_lines;
    };
    const Case cases[] = {
        // No heading matches: the entry is looked for in the first group only.
        {QStringLiteral("不存在"), QStringLiteral("明星"), true, true, {"娱乐/明星"}, {}},
        {QStringLiteral("体育"), QStringLiteral("\"||(window.injected=true)||\""), true, true, {}, {}},
        // Without description box and third button the post still goes out; the missing button is reported.
        {QStringLiteral("娱乐"),
         QStringLiteral("综艺"),
         false,
         false,
         {"娱乐/综艺"},
         {QStringLiteral("no such element")}},
    };
    save_login_cookies();
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(true);
    ASSERT_TRUE(driver);
    platforms::QuToutiao page(*platforms::find_platform(QStringLiteral("qutoutiao")), *driver, account);
    page.to_home();
    const VideoItem video = item(QStringLiteral("分类"));
    size_t count = 0;
    for (const Case& c : cases) {
        site.set_description_box(c.description_box);
        site.set_third_handle_button(c.third_button);
        test_support::CapturedOutput output;
        EXPECT_TRUE(page.publish_video(video, c.catename, c.sub_catename));
        const nlohmann::json submitted = site.submission(++count);
        EXPECT_EQ(submitted["entries"], c.entries) << c.catename.toStdString();
        EXPECT_EQ(submitted["third"], c.third_button);
        EXPECT_EQ(driver->execute_script(QStringLiteral("return !!window.injected;")), false);
        const QStringList lines = output.lines();
        ASSERT_EQ(lines.size(), c.bare_lines.size()) << lines.join('\n').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].startsWith(c.bare_lines[i]));
    }
}

TEST_F(QutoutiaoTest, PasswordLoginIsSubmittedAndTrustedAndLeavesTheExpiry) {
    core::set_pause_scale_for_tests(0.03);
    db::setting_account_update_cookie_expired_time(account.id, 2);
    const qint64 expiry = stored_expiry();
    const VideoItem video = item(QStringLiteral("登录后发布"));
    const auto [result, messages] = publish({video});

    EXPECT_TRUE(result);
    EXPECT_EQ(messages,
              QStringList({QStringLiteral("趣头条：登录状态失效，正在尝试密码登录"),
                           QStringLiteral("趣头条：授权登录成功"), line("开始发布视频：", video.video_title),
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
