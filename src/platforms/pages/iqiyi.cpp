/*
 * Publishes one video on iQIYI through the creator back-office. The saved login is tried first,
 * and failing that the operator logs in by hand and the new cookies are kept. publish_video starts
 * the upload and puts jQuery into the page before it waits, because the category script further
 * down runs on it. Title, description, cover, category, tags and the original choice follow, and
 * the publish click comes last.
 */
#include "iqiyi.h"

#include "browser/cookie_file.h"
#include "browser/keys.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "core/running_job.h"
#include "platforms/category_warning.h"

namespace platforms {

namespace {

const QString kIqiyiLoggedInMarker = QStringLiteral("//li[@class=\"user\"]");
// The prompt in login_auth tells the operator 60 seconds, so a change here needs the same change
// there.
constexpr double kIqiyiLoginWait = 60;
constexpr double kIqiyiUploadWait = 60;

// Anonymous cross-origin mode, so the browser can check the digest of a script from another origin.
const QString kLoadJquery = QStringLiteral(
    "(function (source, integrity) {\n"
    "  var script = document.createElement('script');\n"
    "  script.src = source;\n"
    "  script.integrity = integrity;\n"
    "  script.crossOrigin = 'anonymous';\n"
    "  var first = document.getElementsByTagName('script')[0];\n"
    "  first.parentNode.insertBefore(script, first);\n"
    "})(arguments[0], arguments[1]);");

// The category arrives as an argument, so quotes or markup in it can neither break the script nor run.
// Gives whether an entry was clicked.
const QString kChooseCategory = QStringLiteral(
    "var category = arguments[0];\n"
    "var chosen = false;\n"
    "$('.mp-select-pulldown__list').children().each(function () {\n"
    "  var text = this.innerText.trim();\n"
    "  if (text === '') return true;\n"
    "  if (text === category) { $(this).click(); chosen = true; return false; }\n"
    "});\n"
    "return chosen;");

}  // namespace

Iqiyi::Iqiyi(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
    : PublisherPage(platform, driver, account, hosts::base(platform.hosts_key), {kIqiyiLoggedInMarker}) {}

void Iqiyi::log_in() {
    login_auth(account.id);
}

void Iqiyi::login_auth(qint64 account_id) {
    driver.get(home_url);
    core::pause(1);
    show_message(QStringLiteral("爱奇艺号：登录状态失效，请在60秒内手动完成登录"));
    wait_for_manual_login(kIqiyiLoggedInMarker, kIqiyiLoginWait);
    // Runs only after the logged-in marker has shown, so the cookies kept are those of the new
    // login.
    keep_login(cookie_filepath, account_id, platform.login_days);
    core::pause(1);
    show_message(QStringLiteral("爱奇艺号 授权登录成功"));
}

bool Iqiyi::publish_video(const VideoItem& item, const QString& catename,
                          [[maybe_unused]] const QString& sub_catename) {
    driver.get(hosts::url(platform.hosts_key, QStringLiteral("/zadeviv/publish/video")));
    core::pause(5);
    optional_step(QStringLiteral("dismiss the page's dialog"), [this] { driver.dismiss_alert(); });
    core::pause(1);
    upload_video(QStringLiteral("//input[@type=\"file\"]"), item.video_path);
    core::pause(1);
    load_jquery();
    core::pause(3);
    wait_for_upload(QStringLiteral("//i[@class=\"mp-iconsvg svg-complete rt\"]"), kIqiyiUploadWait);
    core::pause(3);
    // XPath counts from 1: li[1] is the form's first row, the title, and choose_cover works on
    // li[2] of the same list.
    clear_and_type(QStringLiteral("//ul[@class=\"uv-form-list uv-form-list-ugc\"]//li[1]//input"),
                   item.video_title);
    clear_and_type(QStringLiteral("//div[@placeholder=\"输入视频简介\"]//textarea"), item.video_desc);
    core::pause(1);
    choose_cover();
    // Needs the jQuery that load_jquery put into the page, as the script calls `$`. Entries are
    // trimmed before the comparison, so " 音乐 " matches "音乐", and the first match ends the loop.
    // With no match a warning is given and the publish goes on.
    if (!driver.execute_script(kChooseCategory, browser::Json::array({catename.toStdString()})).get<bool>())
        warn_category_not_found(platform, catename);
    enter_tags(item.keys);
    core::pause(1);
    // Only the value 2 picks the original type (原创类型); any other value, such as 0 or 1, picks the
    // repost type (转载类型).
    const QString original = item.original == 2 ? QStringLiteral("//span[contains(text(), \"原创类型\")]")
                                                : QStringLiteral("//span[contains(text(), \"转载类型\")]");
    driver.find_element(browser::By::XPath, original).click();
    core::pause(3);
    core::job_submit();
    driver.find_element(browser::By::XPath, QStringLiteral("//button//span[contains(text(), \"发布\")]"))
        .click();
    core::pause(3);
    return true;
}

// The path and the digest belong together: a browser refuses to run a script whose digest differs,
// and the category step would then find no `$`. A new jQuery version needs both constants changed.
void Iqiyi::load_jquery() {
    // The script does not wait for the library: the upload wait that follows gives it time to load.
    driver.execute_script(
        kLoadJquery,
        browser::Json::array(
            {hosts::url(QStringLiteral("jquery_cdn"), QString::fromLatin1(jquery_path)).toStdString(),
             jquery_integrity}));
}

// Walks through the cover dialog: open it, pick a frame, next (下一步), confirm (确定). The frame is
// taken by index 1, counted from 0, so the page must offer at least two frames. Each click works
// on what the one before it opened, hence the pauses between them.
void Iqiyi::choose_cover() {
    driver
        .find_element(browser::By::XPath,
                      QStringLiteral(
                          "//ul[@class=\"uv-form-list uv-form-list-ugc\"]//li[2]//div[@class=\"set-cover\"]"))
        .click();
    core::pause(3);
    // The second frame the platform offers becomes the cover.
    driver.execute_script(
        QStringLiteral("document.querySelectorAll('.cover-list-wrap .cover-item')[1].click()"));
    core::pause(3);
    driver
        .find_element(browser::By::XPath,
                      QStringLiteral("//div[@class=\"mp-popup-content selector-modal-wrap\"]"
                                     "//a[contains(text(), \"下一步\")]"))
        .click();
    core::pause(3);
    driver
        .find_element(browser::By::XPath,
                      QStringLiteral("//div[@class=\"base-cover-new\"]//a[contains(text(), \"确定\")]"))
        .click();
    core::pause(3);
    core::pause(3);
}

// The input is looked up once and used for all tags, so it has to stay in the page while they are
// entered. Enter closes each tag before the next is typed.
void Iqiyi::enter_tags(const QStringList& tags) {
    browser::WebElement input = driver.find_element(
        browser::By::XPath, QStringLiteral("//div[@class=\"mp-input__tag-wrap\"]//input"));
    for (const QString& tag : tags) {
        input.send_keys(tag);
        input.send_keys(browser::keys::Enter);
        core::pause(0.1);
    }
}

}  // namespace platforms
