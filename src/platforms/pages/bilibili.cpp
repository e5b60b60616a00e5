/*
 * Publishes one video on Bilibili by driving the back-office's upload page in a browser. The
 * inherited to_home tries the saved login and calls log_in only when that check fails; the
 * operator then logs in by hand and the new cookies are kept. publish_video does no login of its
 * own, so it needs a browser that is already logged in. It works through the form in a fixed
 * order: video, cover, template, title, submit.
 */
#include "bilibili.h"

#include "browser/cookie_file.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"

namespace platforms {

namespace {

const QString kBilibiliUploadPath = QStringLiteral("/video/upload.html");
const QString kBilibiliLoggedInMarker = QStringLiteral("//div[@class=\"nav-item message\"]");
// The prompt in login_auth names the same 30 seconds in its text, so the two change together.
constexpr double kBilibiliLoginWait = 30;
constexpr double kBilibiliUploadWait = 120;

// With no guide on the page, `element` is undefined and reading parentNode throws, so
// publish_video runs this as an optional step.
const QString kRemoveFeatureGuide = QStringLiteral(
    "var element = document.getElementsByClassName(\"new-feature-guide-v2-container\")[0];\n"
    "element.parentNode.removeChild(element);");

}  // namespace

Bilibili::Bilibili(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account, hosts::url(platform.hosts_key, QStringLiteral("/v2#/home")),
                    {kBilibiliLoggedInMarker, Reload::OpenAgain, 1}) {}

void Bilibili::log_in() {
    login_auth(account.id);
}

void Bilibili::login_auth(qint64 account_id) {
    // Logged out, the back-office's upload page is where the login form shows.
    driver.get(hosts::url(platform.hosts_key, kBilibiliUploadPath));
    core::pause(1);
    show_message(QStringLiteral("哔哩哔哩：登录状态失效，请在30秒内手动登录"));
    // The cookies are saved after this wait, because before the marker shows they would still
    // belong to the logged-out session.
    wait_for_manual_login(kBilibiliLoggedInMarker, kBilibiliLoginWait);
    show_message(QStringLiteral("哔哩哔哩：授权登录成功"));
    keep_login(cookie_filepath, account_id, platform.login_days);
    core::pause(1);
}

bool Bilibili::publish_video(const QString& video_path, const QString& title, const QString& image_path,
                             [[maybe_unused]] const QString& catename,
                             [[maybe_unused]] const QStringList& tags) {
    driver.get(hosts::url(platform.hosts_key, kBilibiliUploadPath));
    core::pause(5);
    upload_video(QStringLiteral("//input[@name=\"buploader\"]"), video_path);
    wait_for_upload(QStringLiteral("//div[@class=\"item-status-wrp\"]//i[@class=\"icon-success-v2\"]"),
                    kBilibiliUploadWait);
    optional_step(QStringLiteral("remove the feature guide"),
                  [this] { driver.execute_script(kRemoveFeatureGuide); });
    optional_step(QStringLiteral("upload the cover"), [this, &image_path] { upload_cover(image_path); });
    core::pause(3);
    apply_first_template();
    driver.execute_script(QStringLiteral("window.scrollTo(0,500)"));
    core::pause(3);
    // Typed after the template, whose fields would otherwise replace the title.
    find_element_by_xpath(QStringLiteral("//div[@class=\"content-title-v2-input-wrp\"]//input"))
        .send_keys(title);
    core::pause(3);
    driver.execute_script(QStringLiteral("window.scrollTo(0,document.body.scrollHeight)"));
    core::pause(5);
    // Comes after all form steps and directly before the submitting click; a step that throws
    // earlier leaves the method without reaching it.
    core::job_submit();
    driver.find_element(browser::By::XPath, QStringLiteral("//span[@class=\"submit-btn-group-add\"]"))
        .click();
    core::pause(5);
    // No path returns false: a step that throws leaves the method by its exception.
    return true;
}

// Choosing the file opens a dialog, and the cover is taken over only by the click on its confirm
// button (确认). The pauses give the page time between the two.
void Bilibili::upload_cover(const QString& image_path) {
    core::pause(3);
    upload_file(QStringLiteral("//div[@class=\"cover-v2-detail-wrp\"]//input[@type=\"file\"]"), image_path);
    core::pause(5);
    driver
        .find_element(
            browser::By::XPath,
            QStringLiteral("//div[contains(@class,\"upload-v3-zoomIn\")]//div[contains(text(),\"确认\")]"))
        .click();
    core::pause(5);
}

// The second XPath fits every entry of the small template list; looking up a single element gives
// the first one in page order.
void Bilibili::apply_first_template() {
    find_element_by_xpath(QStringLiteral("//div[@class=\"template-op\"]//p")).click();
    core::pause(3);
    find_element_by_xpath(
        QStringLiteral(
            "//div[@class=\"template-list-small-container\"]//div[@class=\"template-list-small-item\"]"))
        .click();
    core::pause(3);
}

}  // namespace platforms
