/*
 * Publishes one video on the Eastday back-office by filling its upload form step by step. A failed
 * check of the saved login leads to password_login, which types the account's name and password
 * and leaves the captcha and the login click to the operator. publish_video then opens the form,
 * waits for the upload and fills in texts, tags, cover and category before it sends. Some fields
 * are reached by typing and clicking, others by scripts that depend on the page's class names and
 * element ids.
 */
#include "eastday.h"

#include "browser/cookie_file.h"
#include "browser/keys.h"
#include "core/console.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"
#include "platforms/category_warning.h"

namespace platforms {

namespace {

const QString kEastdayLoggedInMarker = QStringLiteral("//span[@class=\"info-name\"]");
constexpr double kEastdayUploadWait = 180;
// The title field's placeholder asks for 5 to 30 characters, and this cut stays below its upper
// end: a title of 35 characters is typed as its first 28.
constexpr int kEastdayTitleLength = 28;

// Clicks every dropdown item whose text, untrimmed, equals arguments[0]; gives whether it clicked one.
const QString kEastdayCategoryScript = QStringLiteral(
    "var elements = document.getElementsByClassName('el-select-dropdown__item');\n"
    "var clicked = false;\n"
    "for(var i=0;i<elements.length;i++){\n"
    "var tag_name = elements[i].textContent;\n"
    "if (tag_name == arguments[0]) {\n"
    "elements[i].click();\n"
    "clicked = true;\n"
    "}\n"
    "}\n"
    "return clicked;");

}  // namespace

EastDay::EastDay(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account, hosts::url(platform.hosts_key, QStringLiteral("/")),
                    {kEastdayLoggedInMarker}) {}

void EastDay::log_in() {
    print_console(QStringLiteral("东方号：登录状态失效，正在尝试密码登录"));
    password_login();
}

void EastDay::password_login() {
    driver.get(hosts::base(platform.hosts_key));
    core::pause(3);
    clear_and_type(QStringLiteral("//input[@placeholder=\"请输入手机号\"]"), account.username);
    core::pause(1);
    clear_and_type(QStringLiteral("//input[@placeholder=\"密码\"]"), account.password);
    show_message(QStringLiteral("请在15秒内手动输入验证码，且点击登录按钮"));
    // The prompt asks for 15 s; the operator gets the full default wait.
    wait_for_manual_login(QStringLiteral("//div[@class=\"user-info-box\"]"), element_timeout);
    show_message(QStringLiteral("东方号：授权登录成功"));
    save_cookies(cookie_filepath);
    core::pause(1);
}

bool EastDay::publish_video(const QString& video_path, const QString& title, const QString& description,
                            const QString& image_path, const QString& catename, const QStringList& tags) {
    open_upload_form();
    upload_video(QStringLiteral("//div[@id=\"videoUpload\"]//input[@name=\"file\"]"), video_path);
    core::pause(3);
    wait_for_upload(QStringLiteral("//div[@class=\"video-sucess-info\"]"), kEastdayUploadWait);
    core::pause(10);
    fill_texts(title, description);
    core::pause(3);
    driver.execute_script(QStringLiteral("window.scrollTo(0,300)"));
    enter_tags(tags);
    core::pause(3);
    choose_cover(image_path);
    // The script compares untrimmed text, so an entry reading " 娱乐 " does not match "娱乐". When
    // nothing matches, a warning is given and the publish goes on without a category being
    // clicked.
    if (!driver.execute_script(kEastdayCategoryScript, browser::Json::array({catename.toStdString()}))
             .get<bool>())
        warn_category_not_found(platform, catename);
    core::pause(3);
    core::job_submit();
    send();
    return true;
}

// Loads the form, then reloads it twice, with the browser dialog dismissed in between. The
// dismissal is an optional step because there may be no dialog to close. The upload must not start
// before the last reload, which would throw away the form's state.
void EastDay::open_upload_form() {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/newpagevideo?from=%2Fpageindex")));
    core::pause(3);
    driver.refresh();
    optional_step(QStringLiteral("dismiss the form's dialog"), [&] {
        core::pause(5);
        driver.dismiss_alert();
    });
    core::pause(3);
    driver.refresh();
    core::pause(3);
}

// Both fields are cleared first, since send_keys adds to text that is already there. An empty
// description returns early and leaves its field untouched.
void EastDay::fill_texts(const QString& title, const QString& description) {
    browser::WebElement title_input =
        find_element_by_xpath(QStringLiteral("//input[@placeholder=\"请输入标题（5-30字）\"]"));
    core::pause(3);
    title_input.clear();
    title_input.send_keys(files::first_characters(title, kEastdayTitleLength));
    if (description.isEmpty()) return;
    core::pause(3);
    browser::WebElement description_input =
        find_element_by_xpath(QStringLiteral("//textarea[@placeholder=\"请输入视频简介\"]"));
    core::pause(3);
    description_input.clear();
    description_input.send_keys(description);
}

void EastDay::enter_tags(const QStringList& tags) {
    // The tag input is replaced after every tag, so it is looked up again each time.
    for (const QString& tag : tags) {
        browser::WebElement input =
            driver.find_element(browser::By::XPath, QStringLiteral("//input[@class=\"input-new-tag\"]"));
        input.send_keys(tag);
        // Enter closes the typed text as one tag, so the tags "a" and "b" take two lookups and two
        // Enters. An empty list types nothing.
        input.send_keys(browser::keys::Enter);
        core::pause(1);
    }
}

// The script picks the second radio label on the whole page, as index 1 counts from 0; another
// radio placed before it would shift the choice. The upload block is then made visible before its
// file input is used. In the cropper, button[2] is also the second button, but XPath counts from
// 1.
void EastDay::choose_cover(const QString& image_path) {
    driver.execute_script(QStringLiteral("document.getElementsByClassName('el-radio__label')[1].click();"));
    core::pause(1);
    driver.execute_script(QStringLiteral("document.getElementById('coverUpload').style.display = 'block';"));
    core::pause(1);
    upload_file(QStringLiteral("//div[@id=\"coverUpload\"]//input[@name=\"file\"]"), image_path);
    core::pause(3);
    driver
        .find_element(
            browser::By::XPath,
            QStringLiteral(
                "//div[@class=\"cover-cropper-wrapper\"]//div[@class=\"dfh-btn-group\"]//button[2]"))
        .click();
    core::pause(5);
}

void EastDay::send() {
    find_element_by_xpath(QStringLiteral("//button[@type=\"button\"]//span[contains(text(),\"发表\")]"))
        .click();
    // The message box may not come up after the click, so confirming it is an optional step.
    optional_step(QStringLiteral("confirm the message box"), [&] {
        core::pause(5);
        find_element_by_xpath(QStringLiteral("//div[@class=\"el-message-box\"]//button[@type=\"button\"]//"
                                             "span[contains(text(),\"确定\")]"))
            .click();
    });
    core::pause(5);
}

}  // namespace platforms
