/*
 * Passes group and account requests straight to the store, judges whether a saved login still
 * counts, and starts browser work on the shared pool. The expiry test weighs two sources: a recent
 * login check and the expiry time kept in the account record. Opening a platform and logging in
 * again both look the platform up by tag first, and print a console line instead of queueing work
 * when it has no opener or login job.
 */
#include "account_service.h"

#include <QDateTime>

#include "core/console.h"
#include "platform_catalogue.h"
#include "store/db.h"
#include "store/login_checks.h"

namespace platforms {

AccountService::AccountService(core::WorkerPool& pool, QObject* parent) : QObject(parent), pool_(pool) {}

std::vector<GroupRecord> AccountService::groups() const {
    return store::account_group_select();
}

void AccountService::create_group(const QString& name) {
    store::account_group_create(name);
}

void AccountService::delete_group(qint64 id) {
    store::account_group_delete(id);
}

AccountMap AccountService::all_accounts(qint64 gid) const {
    return store::setting_account_select(gid);
}

AccountMap AccountService::accounts(qint64 gid) const {
    return store::setting_account_select(gid, 1);
}

void AccountService::save_accounts(const std::vector<AccountItem>& items) {
    store::setting_account_update(items);
}

bool AccountService::login_expired(const QString& tag, const AccountRecord& account) {
    const PlatformInfo* platform = find_platform(tag);
    // An unknown tag or a platform without a login job gives false, even when the saved login is
    // past its expiry.
    return platform && !platform->login_job_name.isEmpty() && saved_login_expired(account);
}

bool AccountService::saved_login_expired(const AccountRecord& account) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const std::optional<store::LoginCheck> check = store::login_check_find(account.id);
    // A check 600 s old that said Valid wins over an expiry already past; at exactly 3600 s, or
    // with any other state, the account's own expiry decides.
    if (check && now - check->checked_at < kFreshAnswerSeconds) {
        if (check->state == LoginState::Valid) return false;
        if (check->state == LoginState::Expired || check->state == LoginState::NotLoggedIn) return true;
    }
    return account.cookie_expired_at <= now;
}

void AccountService::open_platform(const QString& tag, const AccountRecord& account) {
    const PlatformInfo* platform = find_platform(tag);
    if (!platform || !platform->opener) {
        // A platform whose publisher is not part of this build.
        print_console(QStringLiteral("暂不支持打开%1").arg(platform ? platform->display_name : QString()));
        return;
    }
    // The opener prints its own line and leaves its browser open for the operator.
    pool_.run(QStringLiteral("打开") + platform->display_name,
              [open = platform->opener, account] { open(account); });
}

void AccountService::relogin(const QString& tag, const AccountRecord& account, QObject* receiver,
                             std::function<void()> done) {
    const PlatformInfo* platform = find_platform(tag);
    const LoginJob* job = platform ? find_login_job(platform->login_job_name) : nullptr;
    const QString name = platform ? platform->display_name : tag;
    if (!job) {
        print_console(QStringLiteral("暂不支持%1重新授权").arg(name));
        return;
    }
    print_console(QStringLiteral("请在弹出的浏览器窗口中完成登录操作"));
    // The job and the account are copied into the lambda, since it runs on the pool after this
    // call's references may have ended.
    auto login = [login = *job, account] { login(account.gid, account); };
    if (done)
        pool_.run_then(name + QStringLiteral("重新授权"), login, receiver, std::move(done));
    else
        pool_.run(name + QStringLiteral("重新授权"), login);
}

}  // namespace platforms
