#include "job_runner.h"

#include "browser/webdriver_factory.h"
#include "core/console.h"
#include "core/log.h"
#include "core/pause.h"
#include "failure_evidence.h"

namespace platforms {

namespace {

struct ItemContext {
    browser::WebDriver& driver;
    const QString& tag;
    const QString& display_name;
    const AccountRecord& account;
    BoundPublisher& publisher;
};

// A failed item is logged and reported; the next one starts on its own publish page.
void publish_item(ItemContext& context, const VideoItem& item) {
    try {
        print_console(context.display_name + QStringLiteral("开始发布视频：") + item.video_title);
        if (context.publisher.publish_video(item))
            print_console(context.display_name + QStringLiteral("发布视频成功：") + item.video_title);
    } catch (const std::exception& failure) {
        const QString evidence = save_failure_evidence(context.driver, context.tag, context.account.id);
        logger::warning_exception(failure, QStringLiteral("publish_%1_video: item \"%2\" failed; %3")
                                               .arg(context.tag, item.video_title, evidence));
        print_console(context.display_name + QStringLiteral("发布视频失败：") + item.video_title);
    }
}

}  // namespace

bool run_publish_job(const QString& tag, const QString& display_name, const AccountRecord& account,
                     const std::vector<VideoItem>& items, const PublisherFactory& make_publisher) {
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(true);
    if (!driver) return false;
    try {
        BoundPublisher publisher = make_publisher(*driver, account);
        publisher.to_home();
        core::pause(3);
        ItemContext context{*driver, tag, display_name, account, publisher};
        for (const VideoItem& item : items) publish_item(context, item);
    } catch (const std::exception& failure) {
        // No item is tried without a logged-in home page; the browser is quit all the same.
        logger::warning_exception(failure,
                                  QStringLiteral("publish_%1_video: no login, no item published").arg(tag));
        driver->quit();
        return false;
    }
    driver->quit();
    return true;
}

bool run_login_job(const QString& job_name, const AccountRecord& account, const PageStep& login) {
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(false);
    if (!driver) return false;
    try {
        login(*driver, account);
    } catch (const std::exception& failure) {
        logger::warning_exception(failure, job_name + QStringLiteral(": ended without a login"));
        driver->detach();
        return false;
    }
    driver->quit();
    return true;
}

void run_opener(const QString& console_line, const AccountRecord& account, const PageStep& to_home) {
    print_console(console_line);
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance(false);
    if (!driver) return;
    try {
        to_home(*driver, account);
    } catch (const std::exception& failure) {
        logger::warning_exception(failure,
                                  QStringLiteral("opening a back-office ended early: ") + console_line);
    }
    driver->detach();
}

}  // namespace platforms
