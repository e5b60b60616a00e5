/*
 * Publishes a video through a form whose category lists and publish button are worked by injected
 * scripts, with a manual login when the saved cookies fail. publish_video needs a logged-in
 * session, and it finishes the upload and the cover dialog before it reaches the categories
 * further down the page. Category choices that match nothing produce a warning and the form is
 * submitted without them. The lookups by XPath are stricter, since a missing element there ends
 * the run.
 */
#include "sohu.h"

#include "browser/cookie_file.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"
#include "platforms/category_warning.h"

namespace platforms {

namespace {

const QString kSohuLoggedInMarker = QStringLiteral("//div[@class=\"user-wrap\"]");
constexpr double kSohuLoginWait = 60;
constexpr double kSohuUploadWait = 120;

// Clicks every entry of the dropdown (0 first, 1 second) whose trimmed text equals arguments[1]; gives
// whether it clicked one.
const QString kChooseScript = QStringLiteral(
    "var dropdowns=document.querySelectorAll('.plugin-dropdown')[arguments[0]].querySelectorAll('li');"
    "var clicked=false;"
    "for(var i=0;i<dropdowns.length;i++){var dItem=dropdowns[i];"
    "if(dItem.innerText.trim()==arguments[1]){dItem.click();clicked=true}}"
    "return clicked;");

// Compares the full text, so a button with a longer label or surrounding spaces is not clicked. It
// gives nothing back, and publish_video's true therefore says that the script ran, not that a
// button matched.
const QString kPublishScript = QStringLiteral(
    "var elements = document.getElementsByClassName('active');\n"
    "for(var i=0;i<elements.length;i++){\n"
    "var element = elements[i];\n"
    "if (element.textContent == \"发布\") {\n"
    "element.click();\n"
    "}\n"
    "}");

}  // namespace

Sohu::Sohu(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account,
                    hosts::url(platform.hosts_key, QStringLiteral("/mpfe/v3/main/first/page")),
                    {kSohuLoggedInMarker}) {}

void Sohu::log_in() {
    login_auth(account.id);
}

// The marker wait comes before keep_login, so a login that is not completed leaves the stored
// cookies as they were. The 60 seconds in the message are those of kSohuLoginWait.
void Sohu::login_auth(qint64 account_id) {
    driver.get(home_url);
    core::pause(3);
    show_message(QStringLiteral("搜狐号 请在60秒内手动完成登录操作"));
    wait_for_manual_login(kSohuLoggedInMarker, kSohuLoginWait);
    core::pause(1);
    keep_login(cookie_filepath, account_id, platform.login_days);
    show_message(QStringLiteral("搜狐号 授权登录成功"));
}

bool Sohu::publish_video(const QString& video_path, const QString& title, const QString& description,
                         const QString& image_path, const QString& catename, const QString& sub_catename,
                         const QStringList&) {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/mpfe/v3/main/news/addvideo")));
    core::pause(5);
    // An open browser dialog blocks further WebDriver commands, so it is dismissed before the
    // upload. It is optional because the form can also open without one.
    optional_step(QStringLiteral("dismiss the form's dialog"), [&] { driver.dismiss_alert(); });
    core::pause(1);
    upload_video(QStringLiteral("//div[@class=\"upload-area\"]//input[@name=\"video\"]"), video_path);
    core::pause(3);
    wait_for_upload(QStringLiteral("//div[@class=\"video-item\"]//p[@class=\"upload-tip upload-success\"]"),
                    kSohuUploadWait);
    core::pause(3);
    clear_and_type(QStringLiteral("//div[@class=\"publish-title\"]//input"), title);
    core::pause(3);
    clear_and_type(QStringLiteral("//textarea[@class=\"abstract-main-textarea\"]"), description);
    core::pause(3);
    choose_cover(image_path);
    // scrollTo takes absolute positions: first near the bottom of the page, then back to 1000
    // pixels from the top, before the dropdowns are used.
    driver.execute_script(QStringLiteral("window.scrollTo(0,document.body.scrollHeight-200)"));
    core::pause(1);
    driver.execute_script(QStringLiteral("window.scrollTo(0,1000)"));
    core::pause(3);
    choose_in_dropdown(0, catename);
    // An empty sub-category leaves the second dropdown alone and gives no warning. The main
    // category is chosen first, with a pause for the page to react.
    if (!sub_catename.isEmpty()) {
        core::pause(3);
        choose_in_dropdown(1, sub_catename);
    }
    core::pause(3);
    core::job_submit();
    driver.execute_script(kPublishScript);
    core::pause(5);
    return true;
}

// The file input and the confirm button belong to the dialog opened by the first click, so the
// order is fixed. The dialog is confirmed before publish_video goes on to scroll the form behind
// it.
void Sohu::choose_cover(const QString& image_path) {
    driver.find_element(browser::By::XPath, QStringLiteral("//div[@class=\"upload-file mp-upload\"]"))
        .click();
    core::pause(3);
    upload_file(QStringLiteral("//div[@class=\"win-mask\"]//input[@type=\"file\"]"), image_path);
    core::pause(3);
    find_element_by_xpath(QStringLiteral("//p[@class=\"button positive-button\"]")).click();
    core::pause(3);
}

// The index counts .plugin-dropdown elements from 0. After trimming, " 科技 " equals "科技", but
// "科技数码" does not. An index with no dropdown behind it makes the script throw instead of giving
// false.
void Sohu::choose_in_dropdown(int dropdown, const QString& text) {
    if (!driver.execute_script(kChooseScript, browser::Json::array({dropdown, text.toStdString()}))
             .get<bool>())
        warn_category_not_found(platform, text);
}

}  // namespace platforms
