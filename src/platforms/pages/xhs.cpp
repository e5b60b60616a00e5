/*
 * Publishes a video from a single creator page, which is also the page where the login is checked
 * and, if needed, done by hand. publish_video opens it anew, waits for the upload, then sets title
 * and description and clicks publish. A missing element ends the run, as no step is optional.
 */
#include "xhs.h"

#include "browser/cookie_file.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"

namespace platforms {

namespace {

const QString kXhsUploadPath = QStringLiteral("/creator/post");
const QString kXhsLoggedInMarker = QStringLiteral("//div[@class=\"cursor-pointer flex-center user-info\"]");
constexpr double kXhsLoginWait = 60;
constexpr double kXhsUploadWait = 300;

// The description sits in a paragraph, not in an input, so its text is set directly. Passing it as
// an argument means that quotes and line breaks need no escaping.
const QString kXhsDescriptionScript =
    QStringLiteral("document.querySelector(\".topic-container p\").innerText = arguments[0];");

}  // namespace

// Home is the upload page itself, and it is opened again instead of refreshed when the saved login
// is tried.
Xhs::Xhs(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account, hosts::url(platform.hosts_key, kXhsUploadPath),
                    {kXhsLoggedInMarker, Reload::OpenAgain}) {}

void Xhs::log_in() {
    login_auth(account.id);
}

void Xhs::login_auth(qint64 account_id) {
    driver.get(home_url);
    core::pause(1);
    show_message(QStringLiteral("小红书 请在60秒内完成登录操作"));
    wait_for_manual_login(kXhsLoggedInMarker, kXhsLoginWait);
    core::pause(3);
    keep_login(cookie_filepath, account_id, platform.login_days);
    show_message(QStringLiteral("小红书 授权登录成功"));
}

bool Xhs::publish_video(const VideoItem& item) {
    driver.get(hosts::url(platform.hosts_key, kXhsUploadPath));
    core::pause(3);
    upload_video(QStringLiteral("//input[@type=\"file\"]"), item.video_path);
    core::pause(1);
    // The re-upload control is taken as the sign that the video has arrived.
    wait_for_upload(QStringLiteral("//div[@class=\"video-container\"]//div[@class=\"reUpload\"]"),
                    kXhsUploadWait);
    core::pause(3);
    // The title is typed in full and without clearing, so the field is expected to be empty.
    driver.find_element(browser::By::XPath, QStringLiteral("//div[@class=\"titleInput c-input\"]//input"))
        .send_keys(item.video_title);
    core::pause(3);
    driver.execute_script(kXhsDescriptionScript, browser::Json::array({item.video_desc.toStdString()}));
    core::pause(3);
    core::job_submit();
    driver.find_element(browser::By::XPath, QStringLiteral("//button//span[contains(text(),\"发布\")]"))
        .click();
    core::pause(10);
    return true;
}

}  // namespace platforms
