#pragma once

#include <optional>
#include <vector>

#include "records.h"

// Account groups and the platform accounts of each.
namespace store {

// Accounts
AccountMap setting_account_select(qint64 gid, std::optional<int> is_open = std::nullopt);
// Every account of every group with its tag and group name, by group.
std::vector<AccountEntry> account_select_all();
// All items or none: a failure part-way leaves the rows as they were.
bool setting_account_update(const std::vector<AccountItem>& items);
void setting_account_update_cookie_expired_time(qint64 account_id, double days = 1);
// Marks the saved logins of these accounts as expired, so their platforms ask for a new login.
void account_cookie_expired_reset(const std::vector<qint64>& account_ids);

// Groups
std::vector<GroupRecord> account_group_select();
void account_group_create(const QString& name);
void account_group_delete(qint64 id);

}  // namespace store
