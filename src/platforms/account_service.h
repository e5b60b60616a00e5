#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "core/worker_pool.h"
#include "store/records.h"

namespace platforms {

// Groups, their accounts and the accounts' saved logins, as the account pages and the authorisation dialog
// need them. The store calls live here; browsers for the operator open on the common pool.
class AccountService : public QObject {
    Q_OBJECT
  public:
    explicit AccountService(core::WorkerPool& pool, QObject* parent = nullptr);

    std::vector<GroupRecord> groups() const;
    void create_group(const QString& name);
    // Deletes the group with its accounts.
    void delete_group(qint64 id);

    // Every account record of the group, switched on or not.
    AccountMap all_accounts(qint64 gid) const;
    // The group's switched-on accounts.
    AccountMap accounts(qint64 gid) const;
    void save_accounts(const std::vector<AccountItem>& items);

    // How long a login check's answer stands in for the platform's trusted days.
    static constexpr qint64 kFreshAnswerSeconds = 3600;

    // Whether the account's saved login no longer counts, for the platforms that can log in again.
    static bool login_expired(const QString& tag, const AccountRecord& account);
    // The login check's answer when it is younger than an hour and said yes or no; otherwise the expiry
    // the platform's trusted days gave. Opens no browser.
    static bool saved_login_expired(const AccountRecord& account);

    // Opens the account's back-office in a visible browser, logged in with its saved login; the browser
    // stays open for the operator.
    void open_platform(const QString& tag, const AccountRecord& account);
    // Opens a visible browser in which the operator logs in again; the new login is saved. `done` runs on
    // the receiver's thread once the login job has ended, unless the receiver is gone.
    void relogin(const QString& tag, const AccountRecord& account, QObject* receiver = nullptr,
                 std::function<void()> done = {});

  private:
    core::WorkerPool& pool_;
};

}  // namespace platforms
