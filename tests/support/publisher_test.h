#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/cookie_file.h"
#include "browser/webdriver_factory.h"
#include "core/log.h"
#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "store/db.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace test_support {

// Would run as code if it were spliced into a category script between quotes.
inline const std::string kHostileCategory = R"(x'+(window.injected=true)+'\"</script>)";

// One platform's page script against its stand-in site. Site is the stand-in (a StandInSite naming its
// platform in kTag); Page is the platform's page class, built as the program builds it. The job algorithms
// around the page are tested once, elsewhere: here one headless browser serves every test of the file, and
// each test gets a fresh folder, site and account, with pauses (and the waits that follow them) scaled down.
template <class Site, class Page>
class PublisherTest : public ::testing::Test {
  protected:
    static constexpr double kPauseScale = 0.01;

    static void SetUpTestSuite() {
        // The browser's chromedriver is found in a folder of the suite's own; each test then has its own.
        suite_app_ = new TestAppDir(false);
        shared_browser_ = browser::get_webdriver_instance().release();
    }
    static void TearDownTestSuite() {
        delete shared_browser_;
        shared_browser_ = nullptr;
        delete suite_app_;
        suite_app_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(shared_browser_, nullptr) << "no browser";
        core::set_pause_scale_for_tests(kPauseScale);
        site.start();
        app.write_hosts(site.base());
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
        platform = platforms::find_platform(QLatin1String(Site::kTag));
        ASSERT_NE(platform, nullptr) << Site::kTag << " is not in the catalogue";
        account = test_support::make_account(platform->tag);
        // Cookies ignore the port: an earlier test's login must not carry over to this site.
        shared_browser_->get(site.base() + QStringLiteral("/stand-in.js"));
        shared_browser_->delete_all_cookies();
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    browser::WebDriver& browser() { return *shared_browser_; }
    // The page class on the shared browser for the test's account.
    std::unique_ptr<Page> page() { return std::make_unique<Page>(*platform, *shared_browser_, account); }

    // Console lines (time stamps removed) that the step printed.
    static QStringList console(const std::function<void()>& step) {
        CapturedOutput output;
        step();
        return output.messages();
    }
    // Runs the platform's publish job as the choice dialog does, in a headless browser of its own.
    std::pair<bool, QStringList> run_publish_job(const std::vector<VideoItem>& items) {
        const platforms::PublishJob* job = platforms::find_publish_job(platform->publish_job_name());
        if (!job) return {false, {platform->publish_job_name() + QStringLiteral(" is missing")}};
        bool result = false;
        const QStringList lines = console([&] { result = (*job)(account.gid, account, items); });
        return {result, lines};
    }

    QString cookie_path() const { return browser::cookie_file_path(platform->cookie_prefix, account.id); }
    // The account's cookie file holds the site's logged-in session.
    void save_login_cookies() {
        browser::save_cookie_file(cookie_path(), nlohmann::ordered_json::array({site.session_cookie()}));
    }
    qint64 stored_expiry() const {
        return store::setting_account_select(account.gid).at(platform->tag).cookie_expired_at;
    }
    // The expiry a login made after `before` must have: then plus the days the platform trusts a login.
    void expect_trusted_for_days(qint64 before, double days) const {
        const qint64 span = std::llround(days * 24 * 3600);
        EXPECT_GE(stored_expiry(), before + span);
        EXPECT_LE(stored_expiry(), QDateTime::currentSecsSinceEpoch() + span);
    }

    // A small file in the test's folder; its bytes name it, so an upload can be told from another.
    QString media(const QString& name) {
        const QString path = app.file(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("bytes of " + name.toUtf8());
        return path;
    }
    // An item with a video stem.mp4 and a cover stem.jpg.
    VideoItem item(const QString& stem, const QString& title, const QString& desc = QString(),
                   int original = 0) {
        VideoItem video;
        video.video_title = title;
        video.video_desc = desc;
        video.video_path = media(stem + QStringLiteral(".mp4"));
        video.image_path = media(stem + QStringLiteral(".jpg"));
        video.original = original;
        video.keys = {QStringLiteral("旅游"), QStringLiteral("美食"), QStringLiteral("风景")};
        return video;
    }

    TestAppDir app;
    Site site;
    const platforms::PlatformInfo* platform = nullptr;
    AccountRecord account;

  private:
    static inline TestAppDir* suite_app_ = nullptr;
    static inline browser::WebDriver* shared_browser_ = nullptr;
};

}  // namespace test_support
