/*
 * Logs in with the stored user name and password when the saved cookies fail, then fills and
 * submits the video form. publish_video waits for the upload before it touches the other fields,
 * and passes the open page through helpers for texts, category, tags and cover in that order. A
 * category that is not found leads to a warning and the run goes on, while a missing title or
 * cover control ends it. The last helper, publish, reports whether a confirmation was clicked, and
 * that alone decides between the two results.
 */
#include "qutoutiao.h"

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

const QString kQutoutiaoLoggedInMarker = QStringLiteral("//div[@class=\"avatar-wrapper\"]");
constexpr double kQutoutiaoUploadWait = 300;
constexpr int kQutoutiaoTitleLength = 28;

// In the group under the last heading equal to arguments[0] (the first group when none is), clicks every
// entry equal to arguments[1]; gives whether a heading matched and whether an entry was clicked.
const QString kCategoryScript = QStringLiteral(
    "var category=arguments[0];var subCategory=arguments[1];var headingFound=false;var clicked=false;"
    "var dtItems=document.querySelectorAll(\".category-items dt\");i=0;iResult=0;"
    "[].forEach.call(dtItems,function(dtItem){if(dtItem.innerText==category){iResult=i;headingFound=true}"
    "i+=1});"
    "var ddItems=document.querySelectorAll(\".category-items\")[iResult].querySelectorAll(\"dd\");"
    "[].forEach.call(ddItems,function(ddItem){if(ddItem.innerText==subCategory){ddItem.click();clicked=true}"
    "i+=1});"
    "return [headingFound, clicked];");

// Gives whether it found a button to click.
const QString kConfirmScript = QStringLiteral(
    "var elements = document.getElementsByTagName('button');\n"
    "var clicked = false;\n"
    "for(var i=0;i<elements.length;i++){\n"
    "var element = elements[i];\n"
    "if(element.textContent == \"确认发布\"){\n"
    "element.click();\n"
    "clicked = true;\n"
    "}\n"
    "}\n"
    "return clicked;");

}  // namespace

// Only the marker is given, so the saved login is checked with the defaults: a refresh and no
// settle time. The home page is a path of its own, separate from the login form's.
QuToutiao::QuToutiao(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account,
                    hosts::url(platform.hosts_key, QStringLiteral("/page/first-page")),
                    {kQutoutiaoLoggedInMarker}) {}

void QuToutiao::log_in() {
    print_console(QStringLiteral("趣头条：登录状态失效，正在尝试密码登录"));
    password_login();
}

// Both fields are cleared first because send_keys appends to what a field already holds, such as a
// name filled in by the browser.
void QuToutiao::password_login() {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/login")));
    core::pause(3);
    browser::WebElement user = find_element_by_xpath(QStringLiteral("//input[@placeholder=\"手机号/邮箱\"]"));
    user.clear();
    user.send_keys(account.username);
    browser::WebElement secret = find_element_by_xpath(QStringLiteral("//input[@placeholder=\"密码\"]"));
    secret.clear();
    secret.send_keys(account.password);
    core::pause(1);
    find_element_by_xpath(QStringLiteral("//button[@id=\"submit-login\"]")).click();
    // The cookies are taken from the page as it stands after this pause, so a shorter one could
    // save them before the site has answered the login.
    core::pause(3);
    show_message(QStringLiteral("趣头条：授权登录成功"));
    save_cookies(cookie_filepath);
    core::pause(1);
}

PublishResult QuToutiao::publish_video(const VideoItem& item, const QString& catename,
                                       const QString& sub_catename) {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/publish-content/video")));
    core::pause(5);
    upload_video(QStringLiteral("//input[@id=\"inp-video-file\"]"), item.video_path);
    // The wait stands before the texts, so a failed upload ends the run before anything else is
    // entered.
    wait_for_upload(QStringLiteral("//div[@class=\"upload-status\"]//span[contains(text(), \"上传成功\")]"),
                    kQutoutiaoUploadWait);
    core::pause(3);
    fill_texts(item);
    core::pause(3);
    choose_category(catename, sub_catename);
    core::pause(3);
    enter_tags(item.keys);
    core::pause(3);
    driver.execute_script(QStringLiteral("window.scrollTo(0,500)"));
    choose_cover(item.image_path);
    // Stands after the last form step and directly before the first click that can publish.
    core::job_submit();
    const bool confirmed = publish();
    core::pause(5);
    return confirmed ? PublishResult::Kind::Published : PublishResult::Kind::Unconfirmed;
}

// The script answers with a pair: heading found, entry clicked. With headings A, B, C and catename
// B, the index is 1 and the second group is searched. An unknown heading leaves the index at 0, so
// an entry of the first group can still be clicked; that gives [false, true] and one warning. The
// index counts dt elements but is applied to .category-items blocks, so it relies on one heading
// per block.
void QuToutiao::choose_category(const QString& catename, const QString& sub_catename) {
    const browser::Json found = driver.execute_script(
        kCategoryScript, browser::Json::array({catename.toStdString(), sub_catename.toStdString()}));
    if (!found.at(0).get<bool>()) warn_category_not_found(platform, catename);
    if (!found.at(1).get<bool>()) warn_category_not_found(platform, sub_catename);
}

// The title is required: a missing field throws and ends publish_video. The description is wrapped
// as optional, so an account without that field can still publish.
void QuToutiao::fill_texts(const VideoItem& item) {
    browser::WebElement title =
        driver.find_element(browser::By::XPath, QStringLiteral("//input[@placeholder=\"内容标题5-30字\"]"));
    // Ctrl+A and Delete empty the field by key presses; without them the new title would be added
    // to the text already there.
    title.send_keys(browser::keys::chord(browser::keys::Control, QStringLiteral("a")));
    title.send_keys(browser::keys::Delete);
    // The placeholder allows 5 to 30 characters, so a 40-character title is cut to 28 and fits. A
    // title below 5 characters is typed as it is.
    title.send_keys(files::first_characters(item.video_title, kQutoutiaoTitleLength));
    optional_step(QStringLiteral("description"), [&] {
        core::pause(1);
        clear_and_type(QStringLiteral("//div[@class=\"description-wrapper\"]//textarea"), item.video_desc);
    });
}

// One input element takes the whole list, with Enter closing a tag and a pause before the next. It
// has to remain in the page between tags, as it is not looked up again.
void QuToutiao::enter_tags(const QStringList& tags) {
    browser::WebElement input = find_element_by_xpath(QStringLiteral("//div[@class=\"content-tag\"]//input"));
    for (const QString& tag : tags) {
        input.send_keys(tag);
        input.send_keys(browser::keys::Enter);
        core::pause(1);
    }
}

// Goes through two dialogs: the first takes the file under its first tab, the second crops it.
// XPath positions count from 1, so p[1] is the first tab and button[2] the second footer button.
void QuToutiao::choose_cover(const QString& image_path) {
    driver.find_element(browser::By::XPath, QStringLiteral("//div[@class=\"el-upload\"]")).click();
    core::pause(3);
    driver
        .find_element(browser::By::XPath,
                      QStringLiteral("//div[@class=\"el-dialog\"]//div[@class=\"tab\"]//p[1]"))
        .click();
    upload_file(QStringLiteral("//div[@class=\"el-dialog\"]//input[@type=\"file\"]"), image_path);
    // Leaves the page time to take the image and open the cropper, whose footer button the next
    // lookup needs.
    core::pause(10);
    driver
        .find_element(browser::By::XPath,
                      QStringLiteral(
                          "//div[@class=\"el-dialog__wrapper dialog-img-cropper\"]//div[@class=\"el-dialog\"]"
                          "//div[@class=\"el-dialog__footer\"]//button[2]"))
        .click();
    core::pause(3);
    core::pause(3);
}

bool QuToutiao::publish() {
    driver.find_element(browser::By::XPath, QStringLiteral("//div[@class=\"handle-btns\"]//button[1]"))
        .click();
    bool confirmed = false;
    // Only some accounts are asked to confirm once more; a missing button is reported and skipped.
    reported_step([&] {
        core::pause(3);
        driver.find_element(browser::By::XPath, QStringLiteral("//div[@class=\"handle-btns\"]//button[3]"))
            .click();
        // Set after the click, so a missing button leaves it false.
        confirmed = true;
        core::pause(3);
    });
    // The script stands left of || so that it runs even when confirmed is already true; swapped,
    // the short circuit would skip its click. An earlier true also survives: false from the script
    // with confirmed true stays true, and an error in the script leaves the value untouched.
    optional_step(QStringLiteral("confirm publishing"),
                  [&] { confirmed = driver.execute_script(kConfirmScript).get<bool>() || confirmed; });
    return confirmed;
}

}  // namespace platforms
