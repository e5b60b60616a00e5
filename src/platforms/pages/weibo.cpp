/*
 * Posts a video with its text from the account's home page, and logs in through a separate login
 * site when the saved cookies fail. That site is given the home address to return to, and
 * password_login keeps the cookies once the browser is back and shows the logged-in marker.
 * publish_video needs that session; it fills the post box and the video's title while the upload
 * may still be running, then completes the video layer before it submits the post.
 */
#include "weibo.h"

#include <QUrl>

#include "browser/cookie_file.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"

namespace platforms {

namespace {

// The Sina login site, which logs in every Sina service and sends the browser back to Weibo.
const QString kLoginSite = QStringLiteral("sina_login");
const QString kWeiboLoggedInMarker = QStringLiteral("//div[@class=\"gn_set S_line1\"]");
constexpr double kWeiboUploadWait = 180;
constexpr int kWeiboTitleLength = 28;

}  // namespace

// Unlike the default of 0, a settle value of 5 is given to the check of the saved login.
Weibo::Weibo(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account, hosts::base(platform.hosts_key),
                    {kWeiboLoggedInMarker, Reload::Refresh, 5}) {}

void Weibo::log_in() {
    password_login();
}

void Weibo::password_login() {
    driver.get(login_url());
    core::pause(3);
    clear_and_type(QStringLiteral("//input[@name=\"username\"]"), account.username);
    core::pause(1);
    clear_and_type(QStringLiteral("//input[@name=\"password\"]"), account.password);
    core::pause(3);
    driver.find_element(browser::By::XPath, QStringLiteral("//input[@type=\"submit\"]")).click();
    core::pause(3);
    show_message(QStringLiteral("新浪微博 如果需要安全验证，请手动操作"));
    // The marker belongs to the logged-in Weibo page, so this wait covers both the operator's
    // security check and the way back from the login site. Cookies kept earlier could lack the
    // Weibo session.
    wait_for_manual_login(kWeiboLoggedInMarker, element_timeout);
    show_message(QStringLiteral("新浪微博：授权登录成功"));
    keep_login(cookie_filepath, account.id, platform.login_days);
    core::pause(1);
}

bool Weibo::publish_video(const QString& title, const QString& text, const QString& video_path) {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/home")));
    core::pause(5);
    browser::WebElement post_box = find_element_by_xpath(QStringLiteral("//textarea[@node-type=\"textEl\"]"));
    post_box.clear();
    post_box.send_keys(text);
    core::pause(3);
    upload_video(QStringLiteral("//input[@name=\"video\"]"), video_path);
    core::pause(3);
    find_element_by_xpath(QStringLiteral("//input[@action-type=\"inputTitle\"]"))
        .send_keys(files::first_characters(title, kWeiboTitleLength));
    core::pause(1);
    wait_for_upload(QStringLiteral("//div[@class=\"video_upbox\"]//span[@class=\"W_icon icon_succ\"]"),
                    kWeiboUploadWait);
    core::pause(1);
    // The video layer has to be completed before the post can be submitted, and its button is
    // clicked after the upload has succeeded.
    find_element_by_xpath(QStringLiteral("//div[@class=\"W_layer_btn\"]//a[@node-type=\"completeBtn\"]"))
        .click();
    // The notice would lie over the submit link, so it is closed first when it shows.
    optional_step(QStringLiteral("notice layer"), [&] {
        core::pause(1);
        driver
            .find_element(
                browser::By::XPath,
                QStringLiteral("//div[@class=\"W_layer W_layer_pop \"]//a[contains(text(),\"知道了\")]"))
            .click();
    });
    core::pause(3);
    core::job_submit();
    find_element_by_xpath(QStringLiteral("//a[@node-type=\"submit\"]")).click();
    core::pause(3);
    return true;
}

// The home address travels as the value of r, so its reserved characters are encoded: "://"
// becomes "%3A%2F%2F". Unencoded, an & in it would end the parameter early. The encoded bytes are
// plain ASCII, so fromLatin1 loses nothing.
QString Weibo::login_url() const {
    const QByteArray back = QUrl::toPercentEncoding(home_url);
    return hosts::url(kLoginSite, QStringLiteral("/signup/signin.php?entry=blog&r=")) +
           QString::fromLatin1(back);
}

}  // namespace platforms
