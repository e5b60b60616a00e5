/*
 * Publishes one video on Douyin through the creator back-office. The upload page is also the home
 * page, so the login check and the upload start from the same address. When the saved login fails,
 * log_in has the operator log in by hand and keeps the new cookies; publish_video expects that to
 * be settled.
 */
#include "douyin.h"

#include "browser/cookie_file.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"

namespace platforms {

namespace {

const QString kDouyinUploadPath = QStringLiteral("/content/upload");
const QString kDouyinLoggedInMarker = QStringLiteral("//div[@class=\"semi-navigation-footer\"]");
// Equal to the 60 seconds that the prompt in login_auth promises the operator.
constexpr double kDouyinLoginWait = 60;
constexpr double kDouyinUploadWait = 300;

}  // namespace

DouYin::DouYin(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account, hosts::url(platform.hosts_key, kDouyinUploadPath),
                    {kDouyinLoggedInMarker, Reload::OpenAgain}) {}

void DouYin::log_in() {
    login_auth(account.id);
}

void DouYin::login_auth(qint64 account_id) {
    driver.get(home_url);
    show_message(QStringLiteral("抖音 请在60秒内完成登录操作"));
    wait_for_manual_login(kDouyinLoggedInMarker, kDouyinLoginWait);
    keep_login(cookie_filepath, account_id, platform.login_days);
    show_message(QStringLiteral("抖音 授权登录成功"));
}

bool DouYin::publish_video(const VideoItem& item) {
    driver.get(hosts::url(platform.hosts_key, kDouyinUploadPath));
    core::pause(5);
    upload_video(QStringLiteral("//div[@class=\"card-container-creator-layout\"]//input[@type=\"file\"]"),
                 item.video_path);
    core::pause(1);
    // The title editor is there while the video is still uploading; the publish click waits for the upload.
    find_element_by_xpath(
        QStringLiteral("//div[@class=\"notranslate public-DraftEditor-content\" and @role=\"combobox\"]"))
        .send_keys(item.video_title);
    // The preview box's "upload again" text (重新上传) serves as the sign that the upload has
    // finished. The publish click must stay below this wait.
    wait_for_upload(QStringLiteral("//div[@class=\"preview-box\"]//div[contains(text(), \"重新上传\")]"),
                    kDouyinUploadWait);
    core::pause(1);
    core::job_submit();
    driver.find_element(browser::By::XPath, QStringLiteral("//button[contains(text(),\"发布\")]")).click();
    core::pause(10);
    return true;
}

}  // namespace platforms
