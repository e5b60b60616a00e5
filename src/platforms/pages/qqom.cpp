/*
 * Drives a logged-in browser through the back-office's video form and, when no saved login holds,
 * waits for the operator to log in by hand. The base class calls log_in from to_home, and log_in
 * hands the account's id to login_auth, which keeps the cookies for later runs. publish_video does
 * no login itself, so the home page must have been reached first. It fills one form from top to
 * bottom, and its helpers for sub-category and tags work on the page it has open.
 */
#include "qqom.h"

#include "browser/cookie_file.h"
#include "browser/keys.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"

namespace platforms {

namespace {

const QString kQqomLoggedInMarker = QStringLiteral("//div[@class=\"omui-avatar\"]");
constexpr double kQqomLoginWait = 60;
constexpr double kQqomUploadWait = 300;

}  // namespace

// The marker serves both the check of the saved login and the wait in login_auth, so both accept
// the same evidence. OpenAgain replaces the default Refresh; settle stays 0.
QQOM::QQOM(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account, hosts::base(platform.hosts_key),
                    {kQqomLoggedInMarker, Reload::OpenAgain}) {}

void QQOM::log_in() {
    login_auth(account.id);
}

// Cookies are kept after the marker has appeared, so they belong to a logged-in session. The
// message names 60 seconds and has to change together with kQqomLoginWait.
void QQOM::login_auth(qint64 account_id) {
    driver.get(home_url);
    core::pause(1);
    show_message(QStringLiteral("腾讯企鹅号：登录状态失效，请在60秒内手动登录"));
    wait_for_manual_login(kQqomLoggedInMarker, kQqomLoginWait);
    show_message(QStringLiteral("腾讯企鹅号：授权登录成功"));
    keep_login(cookie_filepath, account_id, platform.login_days);
    core::pause(1);
}

bool QQOM::publish_video(const VideoItem& item, const QString&, const QString& sub_catename) {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/article/videoPublish")));
    core::pause(5);
    upload_video(QStringLiteral("//input[@type=\"file\"]"), item.video_path);
    core::pause(1);
    find_element_by_xpath(QStringLiteral("//div[@class=\"omui-textarea\"]//textarea"))
        .send_keys(item.video_desc);
    choose_sub_category(sub_catename);
    core::pause(3);
    enter_tags(item.keys);
    core::pause(3);
    upload_file(QStringLiteral("//input[@accept=\"image/jpeg,image/jpg,image/png,image/svg\"]"),
                item.image_path);
    core::pause(5);
    driver.execute_script(QStringLiteral("window.scrollTo(0,document.body.scrollHeight)"));
    core::pause(3);
    // Texts, tags and cover are entered before this wait; the draft and publish clicks have to
    // stay after it, since they need the uploaded video.
    wait_for_upload(QStringLiteral("//i[@class=\"omui-icon omui-icon-success-reverse\"]"), kQqomUploadWait);
    core::pause(3);
    find_element_by_xpath(QStringLiteral("//button[contains(text(), \"存草稿\")]")).click();
    core::pause(3);
    core::job_submit();
    find_element_by_xpath(
        QStringLiteral(
            "//button[@class=\"omui-button omui-button--primary\"]//span[contains(text(), \"发布\")]"))
        .click();
    core::pause(3);
    return true;
}

void QQOM::choose_sub_category(const QString& sub_catename) {
    // Some accounts are offered no sub-category list; the post goes out without one.
    optional_step(QStringLiteral("sub-category"), [&] {
        core::pause(3);
        // contains() also accepts a longer entry: "音乐" matches "音乐综艺" if that comes first in the
        // page. The literal fills %1 without quotes around it, so xpath_literal has to supply
        // them.
        driver
            .find_element(browser::By::XPath,
                          QStringLiteral("//div[@id=\"-category_id\"]//span[contains(text(), %1)]")
                              .arg(xpath_literal(sub_catename)))
            .click();
    });
}

// The input is looked up once and reused, so it must stay in the page while tags are added. Enter
// closes a tag; an empty list types nothing but still needs the input.
void QQOM::enter_tags(const QStringList& tags) {
    browser::WebElement input =
        find_element_by_xpath(QStringLiteral("//div[@class=\"omui-suggestion\"]//input"));
    for (const QString& tag : tags) {
        input.send_keys(tag);
        input.send_keys(browser::keys::Enter);
        core::pause(1);
    }
}

}  // namespace platforms
