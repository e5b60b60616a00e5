#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "core/daily_timer.h"
#include "core/worker_pool.h"
#include "store/login_state.h"
#include "store/records.h"

namespace platforms {

class AccountService;
class LastPublishSource;

// One switched-on account on the health board.
struct HealthRow {
    AccountEntry entry;
    QString platform_name;
    LoginState state = LoginState::Unchecked;
    qint64 checked_at = 0;              // Unix seconds of the last check; 0: never
    std::optional<double> days_left{};  // by the platform's trusted days; none where it trusts no days
    QString last_publish;               // empty: no publish known
    bool busy = false;                  // a check or a new login is under way
    bool can_relogin = false;           // the platform has a login job
};

// The saved logins of every switched-on account: their last check, checks on the common pool (three at a
// time), a new login from a row, and the daily check at the operator's time.
class LoginHealthService : public QObject {
    Q_OBJECT
  public:
    // A login that ends within this many days is told about with the expired ones.
    static constexpr double kExpiringSoonDays = 2;

    LoginHealthService(core::WorkerPool& pool, AccountService& accounts, QObject* parent = nullptr);

    // Every switched-on account of every group, by group.
    std::vector<HealthRow> rows() const;

    // Checks these accounts (every switched-on one when empty) and runs `after` on this thread once all
    // are done. An account already being checked is left to that check.
    void check(const std::vector<qint64>& account_ids = {}, std::function<void()> after = {});
    // Checks these accounts (every switched-on one when empty) and raises attentionNeeded when any of them
    // is expired, not logged in or ends within two days.
    void check_and_remind(const std::vector<qint64>& account_ids);
    // Starts the platform's login job for the account; its row follows the new login.
    void relogin(qint64 account_id);

    // The daily check's time; off when empty. Kept in the store.
    std::optional<QTime> daily_time() const;
    void set_daily_time(std::optional<QTime> time);
    core::DailyTimer& daily_timer() { return daily_; }

    // Where the last publish of each account is read; none until a ledger is set.
    void set_last_publish_source(const LastPublishSource* source) { last_publish_ = source; }

    // The rows the operator must see to: expired or not logged in, or ending within two days.
    static std::vector<HealthRow> needing_attention(const std::vector<HealthRow>& rows);
    // "N个账号登录已过期或两天内过期：platforms", empty when no row needs attention.
    static QString attention_message(const std::vector<HealthRow>& rows);

  signals:
    // The account's row changed (a check began or ended, a login ended).
    void rowChanged(qint64 account_id);
    // A daily check found logins to see to; the text says how many and which platforms.
    void attentionNeeded(const QString& message);

  private:
    void run_daily_check();
    void finish(qint64 account_id);

    core::WorkerPool& pool_;
    AccountService& accounts_;
    const LastPublishSource* last_publish_ = nullptr;
    core::DailyTimer daily_;
    std::set<qint64> busy_;  // touched on this thread only
};

}  // namespace platforms
