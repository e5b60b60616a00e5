#include "jobs.h"

#include <map>
#include <mutex>

#include "bilibili.h"
#include "douyin.h"
#include "iqiyi.h"
#include "kuaishou.h"
#include "platform_jobs.h"
#include "toutiao.h"
#include "xhs.h"

namespace platforms {

namespace {

struct Registry {
    std::mutex lock;
    std::map<QString, PublishJob> publish;
    std::map<QString, LoginJob> login;
    std::map<QString, Opener> openers;
};

Registry& registry() {
    static Registry the_registry;
    return the_registry;
}

template <typename Job>
const Job* find_in(const std::map<QString, Job>& table, const QString& name) {
    std::lock_guard guard(registry().lock);
    auto found = table.find(name);
    return found == table.end() ? nullptr : &found->second;
}

}  // namespace

void register_publish_job(const QString& name, PublishJob job) {
    std::lock_guard guard(registry().lock);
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
    std::call_once(once, [] {
        register_platform<Toutiao>({
            .tag = QStringLiteral("toutiao"),
            .display_name = QStringLiteral("今日头条"),
            .opener_line = QStringLiteral("正在打开今日头条..."),
            .publish_video = [](Toutiao& page, const AccountRecord&,
                                const VideoItem& item) { return page.publish_video(item); },
            .login_job_name = QStringLiteral("toutiao_login_auth"),
            .login = [](Toutiao& page, const AccountRecord& account) { page.login_auth(account.id); },
        });
        register_platform<Iqiyi>({
            .tag = QStringLiteral("iqiyi"),
            .display_name = QStringLiteral("爱奇艺号"),
            .opener_line = QStringLiteral("正在打开爱奇艺..."),
            .publish_video =
                [](Iqiyi& page, const AccountRecord& account, const VideoItem& item) {
                    return page.publish_video(item, account.catename, account.sub_catename);
                },
            .login_job_name = QStringLiteral("iqiyi_login_auth"),
            .login = [](Iqiyi& page, const AccountRecord& account) { page.login_auth(account.id); },
        });
        register_platform<Bilibili>({
            .tag = QStringLiteral("bilibili"),
            .display_name = QStringLiteral("哔哩哔哩"),
            .opener_line = QStringLiteral("正在打开哔哩哔哩..."),
            .extra_opener_tags = {QStringLiteral("bili")},
            .publish_video =
                [](Bilibili& page, const AccountRecord& account, const VideoItem& item) {
                    return page.publish_video(item.video_path, item.video_title, item.image_path,
                                              account.catename, item.keys);
                },
            .login_job_name = QStringLiteral("bilibili_login_auth"),
            .login = [](Bilibili& page, const AccountRecord& account) { page.login_auth(account.id); },
        });
        register_platform<DouYin>({
            .tag = QStringLiteral("douyin"),
            .display_name = QStringLiteral("抖音"),
            .opener_line = QStringLiteral("正在打开抖音..."),
            .publish_video = [](DouYin& page, const AccountRecord&,
                                const VideoItem& item) { return page.publish_video(item); },
            .login_job_name = QStringLiteral("douyin_login_auth"),
            .login = [](DouYin& page, const AccountRecord& account) { page.login_auth(account.id); },
        });
        register_platform<KuaiShou>({
            .tag = QStringLiteral("kuaishou"),
            .display_name = QStringLiteral("快手"),
            .opener_line = QStringLiteral("正在打开快手..."),
            .publish_video = [](KuaiShou& page, const AccountRecord& account,
                                const VideoItem& item) { return page.publish_video(item, account.catename); },
            .login_job_name = QStringLiteral("kuaishou_login_auth"),
            .login = [](KuaiShou& page, const AccountRecord& account) { page.login_auth(account.id); },
        });
        register_platform<Xhs>({
            .tag = QStringLiteral("xhs"),
            .display_name = QStringLiteral("小红书"),
            .opener_line = QStringLiteral("正在打开小红书..."),
            .publish_video = [](Xhs& page, const AccountRecord&,
                                const VideoItem& item) { return page.publish_video(item); },
            .login_job_name = QStringLiteral("xhs_login_auth"),
            .login = [](Xhs& page, const AccountRecord& account) { page.login_auth(account.id); },
        });
    });
}

}  // namespace platforms
