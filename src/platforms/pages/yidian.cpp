/*
 * Logs in with the stored password when the saved cookies fail, then publishes a video or, if that
 * throws, leaves it as a draft. The page is worked partly through its own jQuery, where a
 * selection that matches nothing passes silently, and partly through element lookups, which throw.
 * publish_video therefore notices a missing control at the next lookup. Its result comes from
 * publish_or_save_draft, which handles the errors of the final clicks; errors in the earlier steps
 * go to the caller.
 */
#include "yidian.h"

#include "browser/cookie_file.h"
#include "browser/keys.h"
#include "core/console.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/log.h"
#include "core/pause.h"
#include "core/running_job.h"

namespace platforms {

namespace {

const QString kYidianLoggedInMarker = QStringLiteral("//span[@class=\"user-name\"]");
constexpr double kYidianUploadWait = 120;
constexpr int kYidianTitleLength = 28;

// Clicks every button of the jQuery selection arguments[0] whose text equals arguments[1].
const QString kClickButtonsScript = QStringLiteral(
    "var wanted = arguments[1];\n"
    "$(arguments[0]).each(function(i,v){\n"
    "var txt = $(v).text();\n"
    "if (txt == wanted) {\n"
    "$(this).click();\n"
    "}\n"
    "});");

}  // namespace

// Home is a route behind # in a single-page site, and the saved login is checked with a plain
// refresh.
YiDian::YiDian(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account, hosts::url(platform.hosts_key, QStringLiteral("/#/Home")),
                    {kYidianLoggedInMarker}) {}

void YiDian::log_in() {
    print_console(QStringLiteral("一点号：登录状态失效，正在尝试密码登录"));
    password_login();
}

// Starts at the site's root, where the login link opens the form; the fields do not exist before
// that click.
void YiDian::password_login() {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/")));
    core::pause(3);
    driver.find_element(browser::By::LinkText, QStringLiteral("登录")).click();
    core::pause(1);
    clear_and_type(QStringLiteral("//input[@name=\"username\"]"), account.username);
    core::pause(1);
    clear_and_type(QStringLiteral("//input[@name=\"password\"]"), account.password);
    core::pause(3);
    driver.find_element(browser::By::XPath, QStringLiteral("//button[@type=\"submit\"]")).click();
    // save_cookies stores what the page holds after this pause, so the pause has to be long enough
    // for the site to answer the login.
    core::pause(3);
    show_message(QStringLiteral("一点号：授权登录成功"));
    save_cookies(cookie_filepath);
    core::pause(1);
}

PublishResult YiDian::publish_video(const QString& video_path, const QString& title,
                                    const QString& image_path, const QString& catename,
                                    const QStringList& tags) {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/#/Writing/videoEditor")));
    core::pause(5);
    upload_video(QStringLiteral("//input[@class=\"upload-input\"]"), video_path);
    wait_for_upload(QStringLiteral("//div[@class=\"video-info\"]//span[@class=\"status success\"]"),
                    kYidianUploadWait);
    core::pause(3);
    browser::WebElement title_input =
        find_element_by_xpath(QStringLiteral("//div[@class=\"title row\"]//input"));
    core::pause(1);
    title_input.clear();
    // A 40-character title is cut to its first 28; a shorter one is typed whole. The field is
    // cleared before, as send_keys would append.
    title_input.send_keys(files::first_characters(title, kYidianTitleLength));
    core::pause(3);
    choose_category(catename);
    driver.execute_script(QStringLiteral("window.scrollTo(0,document.body.scrollHeight)"));
    core::pause(1);
    choose_cover(image_path);
    enter_tags(tags);
    core::pause(10);
    core::job_submit();
    const PublishResult result = publish_or_save_draft();
    core::pause(3);
    return result;
}

// eq(0) opens the first cascader. The menu entry is then matched by contains(), so "体育" would also
// take "体育赛事" if that stands earlier in the list. A category missing from the menu ends
// publish_video here, without a draft.
void YiDian::choose_category(const QString& catename) {
    driver.execute_script(QStringLiteral("$('.cate .cascader-btn').eq(0).click();"));
    core::pause(1);
    driver
        .find_element(browser::By::XPath,
                      QStringLiteral("//ul[@class=\"cascader-menu-list\"]//li//span[contains(text(),%1)]")
                          .arg(xpath_literal(catename)))
        .click();
    core::pause(10);
}

// eq(1) counts from 0 and so means the second tab, which holds the local upload. The clicks made
// through jQuery raise no error when nothing matches; a dialog that did not open shows up at
// upload_file.
void YiDian::choose_cover(const QString& image_path) {
    driver.execute_script(QStringLiteral("$('.cover-container').click();"));
    core::pause(3);
    driver.execute_script(QStringLiteral("$('.tab-banner .tab-banner-item:eq(1)').click();"));
    core::pause(3);
    upload_file(QStringLiteral("//div[@class=\"mp-uploader-container cover-border\"]//input[@type=\"file\"]"),
                image_path);
    core::pause(5);
    driver.execute_script(QStringLiteral("$('.local-upload-box .confirm-btn').click();"));
    core::pause(5);
}

// The same input element receives the tags one after another, Enter closing each. With an empty
// list the input is looked up and left untouched.
void YiDian::enter_tags(const QStringList& tags) {
    browser::WebElement input = find_element_by_xpath(QStringLiteral("//div[@class=\"tags row\"]//input"));
    for (const QString& tag : tags) {
        input.send_keys(tag);
        input.send_keys(browser::keys::Enter);
        core::pause(1);
    }
}

// The outcome hangs on the last lookup: the two script clicks pass quietly when no text matches,
// but a missing final 确定 button throws and leads to the draft. An error while saving the draft is
// not caught here and reaches the caller.
PublishResult YiDian::publish_or_save_draft() {
    try {
        // The first argument is a jQuery selector, the second the exact label: "发布" does not match
        // a button reading "定时发布".
        driver.execute_script(kClickButtonsScript, browser::Json::array({"button", "发布"}));
        core::pause(3);
        driver.execute_script(kClickButtonsScript, browser::Json::array({"#dialog button", "确定"}));
        find_element_by_xpath(
            QStringLiteral("//div[@class=\"relative-container\"]//button[contains(text(),\"确定\")]"))
            .click();
        return PublishResult::Kind::Published;
    } catch (const std::exception& failure) {
        // The platform sometimes refuses to publish at once; the draft keeps the work for the operator.
        logger::debug(QStringLiteral("yidian: publishing failed, saving a draft: ") +
                      QString::fromStdString(failure.what()));
        // Runs on the page as the failed attempt left it, so the draft button has to be reachable
        // from there. SavedAsDraft means that the click script ran without error.
        driver.execute_script(kClickButtonsScript, browser::Json::array({"button", "存草稿"}));
        return PublishResult::Kind::SavedAsDraft;
    }
}

}  // namespace platforms
