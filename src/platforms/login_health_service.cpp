/*
 * Builds the health board's rows from the store and runs login checks and new logins for them. An
 * account is put in busy_ before its work starts and taken out by finish, which keeps a second
 * check or login from starting on it meanwhile. Check results travel through the store: the worker
 * writes the state and reports only the id, and listeners read rows() again after rowChanged. The
 * daily timer takes the same path and ends with a reminder built from freshly read rows.
 */
#include "login_health_service.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <memory>

#include "account_service.h"
#include "core/background_job.h"
#include "last_publish_source.h"
#include "login_check_job.h"
#include "platform_catalogue.h"
#include "store/db.h"
#include "store/login_checks.h"

namespace platforms {

namespace {

constexpr double kSecondsPerDay = 24 * 3600;

}  // namespace

LoginHealthService::LoginHealthService(core::WorkerPool& pool, AccountService& accounts, QObject* parent)
    : QObject(parent), pool_(pool), accounts_(accounts) {
    connect(&daily_, &core::DailyTimer::fired, this, &LoginHealthService::run_daily_check);
    daily_.set_time(store::daily_check_time_select());
}

std::vector<HealthRow> LoginHealthService::rows() const {
    const std::map<qint64, store::LoginCheck> checks = store::login_check_select();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<HealthRow> rows;
    for (AccountEntry& entry : store::account_select_all()) {
        const PlatformInfo* platform = find_platform(entry.platform_tag);
        // Accounts dropped here are also out of reach for check and relogin, since both work from
        // rows().
        if (entry.account.is_open != 1 || !platform || !platform->is_publish_target()) continue;
        HealthRow row;
        row.platform_name = platform->display_name;
        const auto check = checks.find(entry.account.id);
        if (check != checks.end()) {
            row.state = check->second.state;
            row.checked_at = check->second.checked_at;
        } else if (!has_saved_login(*platform, entry.account.id)) {
            row.state = LoginState::NotLoggedIn;
        }
        // With 129600 s left this gives 1.5 days, and a past expiry gives 0. Without login_days
        // the value stays unset, so such a row needs attention only through its state.
        if (platform->login_days > 0)
            row.days_left =
                std::max(0.0, static_cast<double>(entry.account.cookie_expired_at - now) / kSecondsPerDay);
        if (last_publish_) row.last_publish = last_publish_->last_publish(entry.account.id);
        row.busy = busy_.count(entry.account.id) > 0;
        row.can_relogin = static_cast<bool>(platform->login_job);
        // Moved last, because the lines above still read the account from entry.
        row.entry = std::move(entry);
        rows.push_back(std::move(row));
    }
    return rows;
}

void LoginHealthService::check(const std::vector<qint64>& account_ids, std::function<void()> after) {
    std::vector<core::PoolJob> jobs;
    for (const HealthRow& row : rows()) {
        const qint64 id = row.entry.account.id;
        // An empty list asks for all rows. The ids are tested row by row, so an id given twice
        // still starts one job.
        const bool asked = account_ids.empty() || std::count(account_ids.begin(), account_ids.end(), id) > 0;
        if (!asked || busy_.count(id)) continue;
        const PlatformInfo* platform = find_platform(row.entry.platform_tag);
        // Marked before the signal, so a listener that calls rows() already sees the account as
        // busy.
        busy_.insert(id);
        emit rowChanged(id);
        jobs.push_back(
            {platform->display_name + QStringLiteral("登录检查"), [platform, account = row.entry.account] {
                 // The row is freed whatever the check ran into.
                 const std::shared_ptr<void> freed(
                     nullptr, [id = account.id](void*) { core::WorkerPool::report(id); });
                 // A shared_ptr runs its deleter even for a null pointer, so the id is reported
                 // when the lambda is left by return or by exception. On success the result is
                 // already stored by then, and a row read again shows it.
                 record_login_check(*platform, account.id, run_login_check(*platform, account));
             }});
    }
    if (jobs.empty()) {
        // With nothing to start, the follow-up runs at once, before check returns, so the daily
        // reminder is still worked out when all accounts are busy.
        if (after) after();
        return;
    }
    pool_.start(std::move(jobs), core::WorkerPool::kDefaultWorkers,
                {this, [this](const std::any& id) { finish(std::any_cast<qint64>(id)); }, std::move(after)});
}

void LoginHealthService::relogin(qint64 account_id) {
    for (const HealthRow& row : rows()) {
        if (row.entry.account.id != account_id || busy_.count(account_id)) continue;
        if (!row.can_relogin) {
            // Tells the operator that this platform logs in by password while publishing.
            accounts_.relogin(row.entry.platform_tag, row.entry.account);
            // No busy mark is set on this path, because this call passes no callback that could
            // clear it.
            return;
        }
        busy_.insert(account_id);
        emit rowChanged(account_id);
        accounts_.relogin(row.entry.platform_tag, row.entry.account, this,
                          [this, account_id] { finish(account_id); });
        return;
    }
}

std::optional<QTime> LoginHealthService::daily_time() const {
    return daily_.time();
}

void LoginHealthService::set_daily_time(std::optional<QTime> time) {
    // Stored first, so if the store throws, the timer keeps its old time and still agrees with
    // what was saved.
    store::daily_check_time_update(time);
    daily_.set_time(time);
}

// CheckFailed alone does not put a row here, but few days left do, even when the state is Valid.
// The message below says two days in words, so keep kExpiringSoonDays in step with it.
std::vector<HealthRow> LoginHealthService::needing_attention(const std::vector<HealthRow>& rows) {
    std::vector<HealthRow> found;
    for (const HealthRow& row : rows)
        if (row.state == LoginState::Expired || row.state == LoginState::NotLoggedIn ||
            (row.days_left && *row.days_left < kExpiringSoonDays))
            found.push_back(row);
    return found;
}

QString LoginHealthService::attention_message(const std::vector<HealthRow>& rows) {
    const std::vector<HealthRow> found = needing_attention(rows);
    if (found.empty()) return {};
    QStringList names;
    for (const HealthRow& row : found)
        if (!names.contains(row.platform_name)) names << row.platform_name;
    // The number counts accounts while names appear once: two on 搜狐号 and one on 一点号 give 3 and
    // "搜狐号、一点号".
    return QStringLiteral("%1个账号登录已过期或两天内过期：%2")
        .arg(found.size())
        .arg(names.join(QStringLiteral("、")));
}

void LoginHealthService::run_daily_check() {
    // A timer's slot: a busy or broken store becomes one console line, never an escape into the event loop.
    core::run_guarded(QStringLiteral("每日账号检查"), [this] { check_and_remind({}); });
}

void LoginHealthService::check_and_remind(const std::vector<qint64>& account_ids) {
    // The ids are copied into the callback because it can run after this call has returned.
    check(account_ids, [this, account_ids] {
        core::run_guarded(QStringLiteral("账号检查提醒"), [this, &account_ids] {
            std::vector<HealthRow> checked;
            for (HealthRow& row : rows())
                if (account_ids.empty() ||
                    std::count(account_ids.begin(), account_ids.end(), row.entry.account.id))
                    checked.push_back(std::move(row));
            const QString message = attention_message(checked);
            if (!message.isEmpty()) emit attentionNeeded(message);
        });
    });
}

void LoginHealthService::finish(qint64 account_id) {
    // Erased before the signal so that listeners see the row as free; both checks and logins end
    // here.
    busy_.erase(account_id);
    emit rowChanged(account_id);
}

}  // namespace platforms
