/*
 * Keeps the latest login check of an account as one row in login_check, and the daily check time
 * as a text setting. States go into the database as words through login_state_key and come back
 * through login_state_from_key, so an unknown word reads as Unchecked. Ending a saved login early
 * is a separate write to the account table, which login_check_save does not do.
 */
#include "login_checks.h"

#include <sqlite3.h>

#include <QDateTime>
#include <mutex>

#include "db_access.h"

namespace store {

namespace {

const QString kDailyCheckKey = QStringLiteral("login_check_daily");
const QString kTimeFormat = QStringLiteral("HH:mm");

}  // namespace

// A second check of the same account overwrites state and time together, so no history builds up.
void login_check_save(qint64 account_id, LoginState state, qint64 checked_at) {
    locked([&](sqlite3* h) {
        SqlStatement(h,
                     "INSERT INTO login_check (account_id, state, checked_at) VALUES (?, ?, ?) "
                     "ON CONFLICT (account_id) DO UPDATE SET state = excluded.state, "
                     "checked_at = excluded.checked_at")
            .bind(account_id)
            .bind(login_state_key(state))
            .bind(checked_at)
            .run();
    });
}

std::optional<LoginCheck> login_check_find(qint64 account_id) {
    return locked([&](sqlite3* h) -> std::optional<LoginCheck> {
        SqlStatement row(h, "SELECT state, checked_at FROM login_check WHERE account_id = ?");
        row.bind(account_id);
        if (!row.step()) return std::nullopt;
        return LoginCheck{login_state_from_key(row.text(0)), row.integer(1)};
    });
}

std::map<qint64, LoginCheck> login_check_select() {
    return locked([](sqlite3* h) {
        SqlStatement rows(h, "SELECT account_id, state, checked_at FROM login_check");
        std::map<qint64, LoginCheck> checks;
        while (rows.step()) checks[rows.integer(0)] = {login_state_from_key(rows.text(1)), rows.integer(2)};
        return checks;
    });
}

void account_cookie_expire_now(qint64 account_id) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    locked([&](sqlite3* h) {
        // The two-argument min can only bring the expiry forward: with now at 900, an expiry of
        // 2000 becomes 900 while 500 stays 500.
        SqlStatement(h, "UPDATE account SET cookie_expired_at = min(cookie_expired_at, ?) WHERE id = ?")
            .bind(now)
            .bind(account_id)
            .run();
    });
}

std::optional<QTime> daily_check_time_select() {
    const SettingsMap settings = setting_common_select();
    const auto found = settings.find(kDailyCheckKey);
    if (found == settings.end()) return std::nullopt;
    const QTime time = QTime::fromString(found->second, kTimeFormat);
    // A text that does not parse as HH:mm counts as switched off, just like a missing key.
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

void daily_check_time_update(std::optional<QTime> time) {
    // Without a time the key is still written, with a text that daily_check_time_select cannot
    // parse and so reads as off.
    setting_common_update({{kDailyCheckKey, time ? time->toString(kTimeFormat) : QString()}});
}

}  // namespace store
