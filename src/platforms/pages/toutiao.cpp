/*
 * Uploads a video, fills its form and submits it, with a manual login when the saved cookies fail.
 * publish_video runs its helpers in the order the page needs: the upload must be complete before
 * the texts, and the cover dialog must be closed before the original-or-repost choice and the
 * submit. The cover confirmations and the second submit are tolerant of errors, while the other
 * steps end the run when they throw. Progress is announced through job_step between the main
 * stages.
 */
#include "toutiao.h"

#include "browser/cookie_file.h"
#include "core/console.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"

namespace platforms {

namespace {

const QString kToutiaoUploadPath = QStringLiteral("/profile_v4/xigua/upload-video");
const QString kToutiaoLoggedInMarker = QStringLiteral("//div[@class=\"user-panel\"]");
// login_auth waits for this element, not for the marker used to check a saved login, so a change
// to the site's pages may affect one without the other.
const QString kLoginMarker = QStringLiteral("//div[@class=\"auth-avator user-auth-avator\"]");
constexpr double kToutiaoLoginWait = 60;
constexpr double kToutiaoUploadWait = 300;

}  // namespace

Toutiao::Toutiao(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account,
                    hosts::url(platform.hosts_key, QStringLiteral("/profile_v4/index")),
                    {kToutiaoLoggedInMarker}) {}

void Toutiao::log_in() {
    login_auth(account.id);
}

// Starts from the home page and leaves the login itself to the operator. If the wait fails with an
// error, keep_login is not reached and the cookie file is left alone.
void Toutiao::login_auth(qint64 account_id) {
    driver.get(home_url);
    core::pause(1);
    show_message(QStringLiteral("今日头条：登录状态失效，请在60秒内手动登录"));
    wait_for_manual_login(kLoginMarker, kToutiaoLoginWait);
    keep_login(cookie_filepath, account_id, platform.login_days);
    core::pause(1);
    show_message(QStringLiteral("今日头条 授权登录成功"));
}

bool Toutiao::publish_video(const VideoItem& item) {
    driver.get(hosts::url(platform.hosts_key, kToutiaoUploadPath));
    core::pause(5);
    // A browser dialog left open would block the file input that follows, so it goes first; a form
    // without a dialog is fine.
    optional_step(QStringLiteral("dismissing the upload form's dialog"), [this] { driver.dismiss_alert(); });
    core::pause(1);
    upload_video(QStringLiteral("//input[@type=\"file\"]"), item.video_path);
    wait_for_upload(QStringLiteral("//span[contains(text(), \"上传成功\")]"), kToutiaoUploadWait);
    core::job_step(QStringLiteral("填写标题和简介"));
    fill_texts(item);
    core::job_step(QStringLiteral("上传封面"));
    choose_cover(item);
    confirm_cover();
    core::pause(3);
    driver.execute_script(QStringLiteral("window.scrollTo(0,500)"));
    core::pause(5);
    core::job_step(QStringLiteral("选择原创或转载"));
    choose_original(item);
    core::pause(3);
    core::job_submit();
    submit();
    return true;
}

// The locator is resolved again for the second clearing, so a field the page has rebuilt during
// the pause is still found. Without that second clearing, a late automatic title would end up
// mixed with the typed one.
void Toutiao::replace_text(const QString& locator, const QString& text) {
    // Cleared twice: the page fills the title from the file name a moment after the upload.
    driver.find_element(browser::By::XPath, locator).clear();
    core::pause(1);
    clear_and_type(locator, text);
}

void Toutiao::fill_texts(const VideoItem& item) {
    replace_text(QStringLiteral("//div[@class=\"article-title-wrap\"]//input"), item.video_title);
    core::pause(1);
    replace_text(QStringLiteral("//textarea[@class=\"byte-textarea abstract\"]"), item.video_desc);
    core::pause(1);
}

// The trigger is clicked by script, which works even when another element covers it. With no such
// element, [0] is undefined and the script throws, which ends publish_video.
void Toutiao::choose_cover(const VideoItem& item) {
    driver.execute_script(
        QStringLiteral("document.getElementsByClassName(\"fake-upload-trigger\")[0].click()"));
    core::pause(1);
    driver.find_element(browser::By::XPath, QStringLiteral("//li[contains(text(), \"本地上传\")]")).click();
    core::pause(1);
    // The accept list tells the image input apart from the video's file input; both may be in the
    // page at this point.
    upload_file(QStringLiteral("//input[@accept=\"image/jpg,image/jpeg,image/png,image/x-png,image/webp\"]"),
                item.image_path);
    core::pause(5);
}

void Toutiao::confirm_cover() {
    // The cover dialog asks for some of these confirmations only; a missing one is reported and skipped.
    const QString steps[] = {
        QStringLiteral("//div[contains(text(), \"完成裁剪\")]"),
        QStringLiteral("//button[contains(text(), \"确定\")]"),
        QStringLiteral(
            "//div[@class=\"m-xigua-dialog m-modal m-dialog-edit\"]//button[contains(text(), \"确定\")]"),
    };
    // Each confirmation has its own reported_step, so a missing crop button does not keep the next
    // ones from being tried. The lambda holds locator by reference and must therefore run within
    // its own iteration. The third locator is narrower than the second and reaches a button inside
    // the edit dialog.
    for (const QString& locator : steps)
        reported_step([&] {
            core::pause(3);
            driver.find_element(browser::By::XPath, locator).click();
        });
}

// Just the value 2 selects 原创; 0, 1 or another number selects 转载. The label has to be present,
// since its click is not optional.
void Toutiao::choose_original(const VideoItem& item) {
    const QString locator = item.original == 2 ? QStringLiteral("//span[contains(text(), \"原创\")]")
                                               : QStringLiteral("//span[contains(text(), \"转载\")]");
    driver.find_element(browser::By::XPath, locator).click();
}

// Uses the page's own jQuery. The first click lies outside the optional step, so an error in it
// reaches publish_video's caller, while trouble with the resolution dialog leaves the result true.
void Toutiao::submit() {
    driver.execute_script(QStringLiteral("$(\".submit\").trigger(\"click\");"));
    core::pause(3);
    // The resolution dialog shows only for some videos; without it the block ends at its first error.
    optional_step(QStringLiteral("second submit after the resolution dialog"), [this] {
        core::pause(3);
        driver.execute_script(
            QStringLiteral("$(\".resolution-modal-footer .cancel-btn\").trigger(\"click\");"));
        core::pause(3);
        driver.execute_script(QStringLiteral("$(\".submit\").trigger(\"click\");"));
        core::pause(3);
    });
}

}  // namespace platforms
