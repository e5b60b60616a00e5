#include "job_runner.h"

#include "browser/webdriver_factory.h"
#include "core/console.h"
#include "core/log.h"
#include "core/pause.h"
#include "core/running_job.h"
#include "failure_evidence.h"
#include "platform_info.h"

namespace platforms {

namespace {

struct ItemContext {
    browser::WebDriver& driver;
    const PlatformInfo& platform;
    const AccountRecord& account;
    BoundPublisher& publisher;
};

// A failed item is logged and reported; the next one starts on its own publish page.
void publish_item(ItemContext& context, const VideoItem& item) {
    const QString& name = context.platform.display_name;
    try {
        print_console(name + QStringLiteral("开始发布视频：") + item.video_title);
        core::job_step(QStringLiteral("发布视频：") + item.video_title);
        if (context.publisher.publish_video(item))
            print_console(name + QStringLiteral("发布视频成功：") + item.video_title);
    } catch (const std::exception& failure) {
        const QString evidence =
            save_failure_evidence(context.driver, context.platform.tag, context.account.id);
        logger::warning_exception(failure,
                                  QStringLiteral("%1: item \"%2\" failed; %3")
                                      .arg(context.platform.publish_job_name(), item.video_title, evidence));
        print_console(name + QStringLiteral("发布视频失败：") + item.video_title);
    }
}

}  // namespace

bool run_publish_job(const PlatformInfo& platform, const AccountRecord& account,
                     const std::vector<VideoItem>& items) {
    const core::RunningJob running(core::JobKind::publish, platform.display_name);
    core::job_step(QStringLiteral("启动浏览器"));
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(true);
    if (!driver) return false;
    try {
        BoundPublisher publisher = platform.page.publisher(platform, *driver, account);
        core::job_step(QStringLiteral("进入后台"));
        publisher.to_home();
        core::pause(3);
        ItemContext context{*driver, platform, account, publisher};
        for (const VideoItem& item : items) publish_item(context, item);
    } catch (const std::exception& failure) {
        // No item is tried without a logged-in home page; the browser is quit all the same.
        logger::warning_exception(
            failure, platform.publish_job_name() + QStringLiteral(": no login, no item published"));
        driver->quit();
        return false;
    }
    driver->quit();
    return true;
}

bool run_login_job(const PlatformInfo& platform, const AccountRecord& account) {
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(false);
    if (!driver) return false;
    try {
        platform.page.login(platform, *driver, account);
    } catch (const std::exception& failure) {
        logger::warning_exception(failure,
                                  platform.login_job_name + QStringLiteral(": ended without a login"));
        driver->detach();
        return false;
    }
    driver->quit();
    return true;
}

void run_opener(const PlatformInfo& platform, const AccountRecord& account) {
    print_console(platform.opener_line);
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(false);
    if (!driver) return;
    try {
        platform.page.to_home(platform, *driver, account);
    } catch (const std::exception& failure) {
        logger::warning_exception(
            failure, QStringLiteral("opening a back-office ended early: ") + platform.opener_line);
    }
    driver->detach();
}

}  // namespace platforms
