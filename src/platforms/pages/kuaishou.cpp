/*
 * Publishes one video on Kuaishou through the creator back-office. The login is checked on the
 * profile page, and when the saved one fails the operator logs in by hand there. publish_video
 * then opens the separate publish page, waits for the upload, and sets the description and the
 * category by script before it clicks publish.
 */
#include "kuaishou.h"

#include "browser/cookie_file.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"
#include "platforms/category_warning.h"

namespace platforms {

namespace {

const QString kKuaishouLoggedInMarker = QStringLiteral("//div[@class=\"user-info\"]");
// Equal to the 60 seconds named in the prompt in login_auth.
constexpr double kKuaishouLoginWait = 60;
constexpr double kKuaishouUploadWait = 300;

// Assigning innerText replaces the whole text of the first matching element, so nothing is left
// from before. The text comes in as an argument, so quotes in it cannot break the script.
const QString kKuaishouDescriptionScript =
    QStringLiteral("document.getElementsByClassName(\"published-description\")[0].innerText = arguments[0];");
// The category arrives as an argument, so quotes or markup in it can neither break the script nor run.
// Gives whether an entry was clicked.
const QString kKuaishouCategoryScript = QStringLiteral(
    "var liElements=document.querySelectorAll('.el-select-dropdown__list li');"
    "for(var i=0;i<liElements.length;i++){var element=liElements[i];"
    "if(element.innerText.trim()==arguments[0]){element.click();return true}}return false;");

}  // namespace

KuaiShou::KuaiShou(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account, hosts::url(platform.hosts_key, QStringLiteral("/profile")),
                    {kKuaishouLoggedInMarker, Reload::OpenAgain}) {}

void KuaiShou::log_in() {
    login_auth(account.id);
}

void KuaiShou::login_auth(qint64 account_id) {
    driver.get(home_url);
    core::pause(1);
    show_message(QStringLiteral("快手 请在60秒内完成登录操作"));
    wait_for_manual_login(kKuaishouLoggedInMarker, kKuaishouLoginWait);
    core::pause(3);
    keep_login(cookie_filepath, account_id, platform.login_days);
    show_message(QStringLiteral("快手 授权登录成功"));
}

bool KuaiShou::publish_video(const VideoItem& item, const QString& catename) {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/article/publish/video")));
    core::pause(3);
    upload_video(QStringLiteral("//input[@type=\"file\"]"), item.video_path);
    core::pause(1);
    // The card's "upload complete" text (上传完成) ends the wait; the form is filled only after it.
    wait_for_upload(QStringLiteral("//div[@class=\"file-name-card\"]//span[contains(text(), \"上传完成\")]"),
                    kKuaishouUploadWait);
    core::pause(3);
    // The form has no title field of its own: the title goes into the description.
    driver.execute_script(kKuaishouDescriptionScript, browser::Json::array({item.video_title.toStdString()}));
    core::pause(1);
    // The script trims the entries but not the argument: " 生活 " on the page matches "生活", while a
    // category passed with a trailing space matches nothing. A miss only gives a warning, and the
    // video is published all the same.
    if (!driver.execute_script(kKuaishouCategoryScript, browser::Json::array({catename.toStdString()}))
             .get<bool>())
        warn_category_not_found(platform, catename);
    core::pause(3);
    core::job_submit();
    driver.find_element(browser::By::XPath, QStringLiteral("//button//span[contains(text(),\"发布\")]"))
        .click();
    core::pause(10);
    return true;
}

}  // namespace platforms
