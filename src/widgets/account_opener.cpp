/*
 * Opens one account's platform by tag. A fixed table turns the tag into a console line and the tag
 * of a registered opener, which then runs on a detached thread while the caller goes on.
 */
#include "account_opener.h"

#include <array>
#include <thread>

#include "core/config.h"
#include "core/console.h"
#include "core/log.h"
#include "platforms/jobs.h"

namespace {

struct OpenerEntry {
    const char* tag;
    const char* console_line;
    const char* opener_tag;  // the tag the opener is registered under
};

// Several tags may share one opener: both "bili" and "bilibili" lead to the opener registered as
// "bilibili".
constexpr std::array<OpenerEntry, 13> opener_table{{
    {"toutiao", "正在打开今日头条...", "toutiao"},
    {"iqiyi", "正在打开爱奇艺...", "iqiyi"},
    {"eastday", "正在打开东方号...", "eastday"},
    {"yidian", "正在打开一点号...", "yidian"},
    {"bilibili", "正在打开哔哩哔哩...", "bilibili"},
    {"bili", "正在打开哔哩哔哩...", "bilibili"},
    {"sohu", "正在打开搜狐号...", "sohu"},
    {"qutoutiao", "正在打开趣头条...", "qutoutiao"},
    {"weibo", "正在打开新浪微博...", "weibo"},
    {"qq_om", "正在打开腾讯企鹅号...", "qq_om"},
    {"douyin", "正在打开抖音...", "douyin"},
    {"kuaishou", "正在打开快手...", "kuaishou"},
    {"xhs", "正在打开小红书...", "xhs"},
}};

const OpenerEntry* find_entry(const QString& tag) {
    for (const OpenerEntry& entry : opener_table)
        if (tag == QLatin1String(entry.tag)) return &entry;
    return nullptr;
}

}  // namespace

void start_platform_opener(const QString& tag, const AccountRecord& account) {
    const OpenerEntry* entry = find_entry(tag);
    if (!entry) return;
    const platforms::Opener* opener = platforms::find_opener(QString::fromUtf8(entry->opener_tag));
    if (!opener) {
        print_console(QStringLiteral("暂不支持打开%1").arg(config::platform_name(tag)));
        return;
    }
    // The line, the opener and the account are captured by copy, because the detached thread can
    // outlive this call and its arguments.
    std::thread([line = QString::fromUtf8(entry->console_line), open = *opener, account] {
        print_console(line);
        // An exception leaving a thread's function would end the whole program, so a failed
        // opening becomes a log entry.
        try {
            open(account);
        } catch (const std::exception& error) {
            logger::warning_exception(error, line);
        }
    }).detach();
}
