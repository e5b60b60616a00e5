/*
 * Keeps three tables of callables, keyed by name, behind one mutex, and passes one row for each
 * platform to register_platform. A row ties a page class to its texts, its names and small lambdas
 * that turn the common account and item into the arguments that class expects. The register
 * functions write the tables; the find functions return pointers into them, or null for an unknown
 * name. Looking up does not trigger registration, so register_all_platforms has to run before the
 * first lookup that relies on it.
 */
#include "jobs.h"

#include <map>
#include <mutex>

#include "eastday.h"
#include "platform_jobs.h"
#include "qqom.h"
#include "qutoutiao.h"
#include "sohu.h"
#include "toutiao.h"
#include "weibo.h"
#include "yidian.h"

namespace platforms {

namespace {

// One lock guards all three maps. std::mutex is not recursive, so code holding it must not call a
// register or find function.
struct Registry {
    std::mutex lock;
    std::map<QString, PublishJob> publish;
    std::map<QString, LoginJob> login;
    std::map<QString, Opener> openers;
};

// The static is built on the first call, with other threads waiting until it is ready, so
// registering does not depend on the initialisation order of other globals.
Registry& registry() {
    static Registry the_registry;
    return the_registry;
}

template <typename Job>
const Job* find_in(const std::map<QString, Job>& table, const QString& name) {
    std::lock_guard guard(registry().lock);
    auto found = table.find(name);
    // The pointer is used after the lock is released. It stays valid because std::map does not
    // move its elements when others are inserted, and nothing here erases one.
    return found == table.end() ? nullptr : &found->second;
}

}  // namespace

void register_publish_job(const QString& name, PublishJob job) {
    std::lock_guard guard(registry().lock);
    // A second registration under the same name replaces the first by assigning into the same
    // element, so pointers already handed out then lead to the new job. Register before jobs run.
    registry().publish[name] = std::move(job);
}

void register_login_job(const QString& name, LoginJob job) {
    std::lock_guard guard(registry().lock);
    registry().login[name] = std::move(job);
}

void register_opener(const QString& tag, Opener opener) {
    std::lock_guard guard(registry().lock);
    registry().openers[tag] = std::move(opener);
}

const PublishJob* find_publish_job(const QString& name) {
    return find_in(registry().publish, name);
}
const LoginJob* find_login_job(const QString& name) {
    return find_in(registry().login, name);
}
const Opener* find_opener(const QString& tag) {
    return find_in(registry().openers, tag);
}

void register_all_platforms() {
    static std::once_flag once;
    // Callers arriving during the first run wait for it to end. If it throws, the flag stays unset
    // and the next call starts again from the first row.
    std::call_once(once, [] {
        // Designated initialisers must follow the member order of the row's type, and a member
        // left out takes its default.
        register_platform<Toutiao>({
            .tag = QStringLiteral("toutiao"),
            .display_name = QStringLiteral("今日头条"),
            .opener_line = QStringLiteral("正在打开今日头条..."),
            .publish_video = [](Toutiao& page, const AccountRecord&,
                                const VideoItem& item) { return page.publish_video(item); },
            .login_job_name = QStringLiteral("toutiao_login_auth"),
            .login = [](Toutiao& page, const AccountRecord& account) { page.login_auth(account.id); },
        });
        register_platform<QQOM>({
            .tag = QStringLiteral("qq_om"),
            .display_name = QStringLiteral("企鹅号"),
            .opener_line = QStringLiteral("正在打开腾讯企鹅号..."),
            .publish_video =
                [](QQOM& page, const AccountRecord& account, const VideoItem& item) {
                    // The categories come from the account, not the item, so all items of one job
                    // share them.
                    return page.publish_video(item, account.catename, account.sub_catename);
                },
            .login_job_name = QStringLiteral("qqom_login_auth"),
            .login = [](QQOM& page, const AccountRecord& account) { page.login_auth(account.id); },
        });
        register_platform<Sohu>({
            .tag = QStringLiteral("sohu"),
            .display_name = QStringLiteral("搜狐号"),
            .opener_line = QStringLiteral("正在打开搜狐号..."),
            .publish_video =
                [](Sohu& page, const AccountRecord& account, const VideoItem& item) {
                    // The arguments are positional and several are plain texts, so two swapped
                    // ones could still compile; check the order against the page class when
                    // changing either side.
                    return page.publish_video(item.video_path, item.video_title, item.video_desc,
                                              item.image_path, account.catename, account.sub_catename,
                                              item.keys);
                },
            .login_job_name = QStringLiteral("sohu_login_auth"),
            .login = [](Sohu& page, const AccountRecord& account) { page.login_auth(account.id); },
        });
        // Neither lambda reads the account: password_login takes no account id, unlike the
        // login_auth calls above.
        register_platform<Weibo>({
            .tag = QStringLiteral("weibo"),
            .display_name = QStringLiteral("新浪微博"),
            .opener_line = QStringLiteral("正在打开新浪微博..."),
            .publish_video =
                [](Weibo& page, const AccountRecord&, const VideoItem& item) {
                    return page.publish_video(item.video_title, item.video_title, item.video_path);
                },
            .login_job_name = QStringLiteral("weibo_login_auth"),
            .login = [](Weibo& page, const AccountRecord&) { page.password_login(); },
        });
        // Without login_job_name and login, this row and the two after it leave the login members
        // at their defaults.
        register_platform<EastDay>({
            .tag = QStringLiteral("eastday"),
            .display_name = QStringLiteral("东方号"),
            .opener_line = QStringLiteral("正在打开东方号..."),
            .publish_video =
                [](EastDay& page, const AccountRecord& account, const VideoItem& item) {
                    return page.publish_video(item.video_path, item.video_title, item.video_desc,
                                              item.image_path, account.catename, item.keys);
                },
        });
        register_platform<YiDian>({
            .tag = QStringLiteral("yidian"),
            .display_name = QStringLiteral("一点号"),
            .opener_line = QStringLiteral("正在打开一点号..."),
            .publish_video =
                [](YiDian& page, const AccountRecord& account, const VideoItem& item) {
                    // This call passes neither a description nor a sub-category, so those values
                    // of the item and account have no effect here.
                    return page.publish_video(item.video_path, item.video_title, item.image_path,
                                              account.catename, item.keys);
                },
        });
        register_platform<QuToutiao>({
            .tag = QStringLiteral("qutoutiao"),
            .display_name = QStringLiteral("趣头条"),
            .opener_line = QStringLiteral("正在打开趣头条..."),
            .publish_video =
                [](QuToutiao& page, const AccountRecord& account, const VideoItem& item) {
                    return page.publish_video(item, account.catename, account.sub_catename);
                },
        });
    });
}

}  // namespace platforms
