#include "job_runner.h"

#include <QDateTime>

#include "browser/webdriver_error.h"
#include "browser/webdriver_factory.h"
#include "core/console.h"
#include "core/log.h"
#include "core/pause.h"
#include "core/running_job.h"
#include "failure_evidence.h"
#include "ledger_entry.h"
#include "platform_info.h"
#include "store/login_checks.h"

namespace platforms {

namespace {

struct ItemContext {
    browser::WebDriver& driver;
    const PlatformInfo& platform;
    const AccountRecord& account;
    BoundPublisher& publisher;
};

const QString kBrowserLost = QStringLiteral("发布中止：浏览器会话已断开，其余视频未发布");
const QString kBrowserLostReason = QStringLiteral("（浏览器会话已断开）");
const QString kSessionLost = QStringLiteral("浏览器会话已断开");

// The browser is gone (a remote end dropped it, or it died): no later step can succeed.
bool session_lost(const std::exception& failure) {
    return dynamic_cast<const browser::InvalidSessionError*>(&failure) ||
           dynamic_cast<const browser::ConnectionError*>(&failure);
}

QString result_line(const QString& name, PublishResult result) {
    switch (result.kind()) {
        case PublishResult::Kind::Published:
            return name + QStringLiteral("发布视频成功：");
        case PublishResult::Kind::SavedAsDraft:
            return name + QStringLiteral("发布未成功，已存为草稿：");
        case PublishResult::Kind::Unconfirmed:
            break;
    }
    return name + QStringLiteral("发布结果未确认，请到后台查看：");
}

// A failed item is logged and reported; the next one starts on its own publish page. False when the browser
// is gone, so that no later item is tried; the item's line then says why.
bool publish_item(ItemContext& context, const VideoItem& item) {
    const QString& name = context.platform.display_name;
    LedgerEntry ledger(item.ledger_record);
    try {
        ledger.start();
        const core::ObservedSteps observed(ledger);
        print_console(name + QStringLiteral("开始发布视频：") + item.video_title);
        core::job_step(QStringLiteral("发布视频：") + item.video_title);
        const PublishResult result = context.publisher.publish_video(item);
        ledger.finish(result);
        print_console(result_line(name, result) + item.video_title);
        return true;
    } catch (const std::exception& failure) {
        // A remote end may report a dropped browser as some other error first; the browser itself tells.
        const bool lost = session_lost(failure) || !context.driver.session_alive();
        const FailureEvidence evidence =
            lost ? FailureEvidence{QStringLiteral("the browser is gone"), {}}
                 : save_failure_evidence(context.driver, context.platform.tag, context.account.id);
        ledger.fail(lost ? kSessionLost : LedgerEntry::reason_of(failure), evidence.screenshot);
        logger::warning_exception(
            failure, QStringLiteral("%1: item \"%2\" failed; %3")
                         .arg(context.platform.publish_job_name(), item.video_title, evidence.description));
        print_console(name + QStringLiteral("发布视频失败：") + item.video_title +
                      (lost ? kBrowserLostReason : QString()));
        return !lost;
    }
}

// Items that a lost browser kept from being tried still get their failure line each.
void report_untried(const QString& name, const std::vector<VideoItem>& items, std::size_t first) {
    for (std::size_t index = first; index < items.size(); ++index) {
        LedgerEntry(items[index].ledger_record).fail(kSessionLost + QStringLiteral("，未发布"));
        print_console(name + QStringLiteral("发布视频失败：") + items[index].video_title);
    }
}

// No item was tried: each record says why, and so does each item's console line.
void fail_untried(const QString& name, const std::vector<VideoItem>& items, const QString& reason) {
    for (const VideoItem& item : items) {
        LedgerEntry(item.ledger_record).fail(reason);
        print_console(name + QStringLiteral("发布视频失败：") + item.video_title + QStringLiteral("（") +
                      reason + QStringLiteral("）"));
    }
}

QString home_failure_reason(const std::exception& failure) {
    if (session_lost(failure)) return kSessionLost;
    if (dynamic_cast<const browser::TimeoutError*>(&failure))
        return QStringLiteral("登录失效，未能进入后台，请重新授权");
    return QStringLiteral("未能进入后台：") + LedgerEntry::reason_of(failure);
}

// The wait ran out: the board says so and the operator learns it, instead of a window that just stays.
void tell_login_timed_out(const PlatformInfo& platform, const AccountRecord& account) {
    print_console(platform.display_name + QStringLiteral("：登录等待超时，未保存登录"));
    print_console(QStringLiteral("浏览器窗口已保留，可在其中完成登录后再点\"重新授权\""));
    store::login_check_save(account.id, LoginState::NotLoggedIn, QDateTime::currentSecsSinceEpoch());
}

}  // namespace

bool run_publish_job(const PlatformInfo& platform, const AccountRecord& account,
                     const std::vector<VideoItem>& items) {
    const core::RunningJob running(core::JobKind::publish, platform.display_name);
    core::job_step(QStringLiteral("启动浏览器"));
    std::unique_ptr<browser::WebDriver> driver =
        browser::get_webdriver_instance(true, browser::BrowserUse::Publishing);
    if (!driver) {
        fail_untried(platform.display_name, items, QStringLiteral("浏览器无法启动"));
        return false;
    }
    try {
        BoundPublisher publisher = platform.page.publisher(platform, *driver, account);
        core::job_step(QStringLiteral("进入后台"));
        publisher.to_home();
        core::pause(3);
        ItemContext context{*driver, platform, account, publisher};
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (publish_item(context, items[index])) continue;
            report_untried(platform.display_name, items, index + 1);
            driver->quit();
            return false;
        }
    } catch (const std::exception& failure) {
        // No item is tried without a logged-in home page; the browser is quit all the same.
        logger::warning_exception(
            failure, platform.publish_job_name() + QStringLiteral(": no login, no item published"));
        fail_untried(platform.display_name, items, home_failure_reason(failure));
        if (session_lost(failure)) print_console(platform.display_name + kBrowserLost);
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
        if (dynamic_cast<const browser::TimeoutError*>(&failure)) tell_login_timed_out(platform, account);
        // Left open: the operator may still finish the login in it, or read why it failed.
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
