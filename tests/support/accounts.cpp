#include "accounts.h"

#include "core/db.h"
#include "core/error.h"

namespace test_support {

AccountRecord make_account(const QString& tag, const QString& username, const QString& password) {
    db::account_group_create(QStringLiteral("测试组"));
    const qint64 gid = db::account_group_select().back().id;
    AccountItem item;
    item.platform_tag = tag;
    item.username = username;
    item.password = password;
    item.is_open = 1;
    item.gid = gid;
    db::setting_account_update({item});
    const AccountMap accounts = db::setting_account_select(gid);
    auto found = accounts.find(tag);
    if (found == accounts.end()) throw core::Error("the test account was not stored");
    return found->second;
}

}  // namespace test_support
