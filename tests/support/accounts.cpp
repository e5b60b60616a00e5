/*
 * Stores an account through the store's own calls and reads it back, so the caller gets the record
 * as saved. The database must already be open.
 */
#include "accounts.h"

#include "core/error.h"
#include "store/db.h"

namespace test_support {

AccountRecord make_account(const QString& tag, const QString& username, const QString& password) {
    store::account_group_create(QStringLiteral("测试组"));
    // The last group listed is taken as the one just created.
    const qint64 gid = store::account_group_select().back().id;
    AccountItem item;
    item.platform_tag = tag;
    item.username = username;
    item.password = password;
    item.is_open = 1;
    item.gid = gid;
    store::setting_account_update({item});
    const AccountMap accounts = store::setting_account_select(gid);
    auto found = accounts.find(tag);
    if (found == accounts.end()) throw core::Error("the test account was not stored");
    return found->second;
}

}  // namespace test_support
