/*
 * Reads and writes the publishing accounts and their groups in the SQLite tables account and
 * account_group. Both account queries share one column list and one row converter, which also
 * opens the protected password; saving protects it again before the write. Reads and
 * single-statement writes run under locked(), while writes that may take several statements run
 * under in_transaction(). Saving settings finds an account by platform tag and group, and the
 * cookie expiry is written separately by account id.
 */
#include "accounts.h"

#include <cmath>

#include "core/error.h"
#include "core/os.h"
#include "db_access.h"

namespace store {

namespace {

// An empty password stays empty, so "none set" needs no key to read back. Base64 turns the
// protected bytes into plain ASCII that fits a text column.
QString protect_password(const QString& password) {
    if (password.isEmpty()) return {};
    return QString::fromLatin1(os::protect(password.toUtf8()).toBase64());
}

// The clear password, or nothing when this user's key cannot open the stored one.
std::optional<QString> unprotect_password(const QString& stored) {
    // No stored password is a valid, empty result; nullopt is kept for one that exists but cannot
    // be opened.
    if (stored.isEmpty()) return QString();
    try {
        return QString::fromUtf8(os::unprotect(QByteArray::fromBase64(stored.toLatin1())));
    } catch (const core::Error&) {
        return std::nullopt;
    }
}

// account_from_row and the queries read these columns by position, 0 for a.id up to 13 for
// a.platform_tag, so a new column in the middle shifts every later index. The text stops before
// FROM, which lets a query append further columns from 14 on.
constexpr const char* kAccountColumns =
    "SELECT a.id, a.username, a.password, a.upload_num, a.upload_timeout, a.keywords, a.catename, "
    "a.sub_catename, a.is_original, a.is_open, a.cookie_expired_at, a.is_set_keywords, a.gid, "
    "a.platform_tag ";

AccountRecord account_from_row(const SqlStatement& row) {
    AccountRecord record;
    record.id = row.integer(0);
    record.username = row.text(1);
    const std::optional<QString> password = unprotect_password(row.text(2));
    record.password = password.value_or(QString());
    // The password is blank both when none was stored and when it could not be opened; this flag
    // is what separates the two.
    record.password_lost = !password;
    record.upload_num = row.integer(3);
    record.upload_timeout = row.integer(4);
    record.keywords = row.text(5);
    record.catename = row.text(6);
    record.sub_catename = row.text(7);
    record.is_original = row.integer(8) == 1;
    record.is_open = static_cast<int>(row.integer(9));
    record.cookie_expired_at = row.integer(10);
    record.is_set_keywords = static_cast<int>(row.integer(11));
    record.gid = row.integer(12);
    return record;
}

}  // namespace

// Gives the group's accounts keyed by platform tag. Without is_open, both open and closed ones are
// returned.
AccountMap setting_account_select(qint64 gid, std::optional<int> is_open) {
    return locked([&](sqlite3* h) {
        std::string sql = kAccountColumns;
        // The second placeholder exists only when is_open is given, so the bind below must follow
        // the same condition.
        sql +=
            is_open ? "FROM account a WHERE a.gid = ? AND a.is_open = ?" : "FROM account a WHERE a.gid = ?";
        SqlStatement rows(h, sql.c_str());
        rows.bind(gid);
        if (is_open) rows.bind(*is_open);
        AccountMap accounts;
        while (rows.step()) accounts[rows.text(13)] = account_from_row(rows);
        return accounts;
    });
}

std::vector<AccountEntry> account_select_all() {
    return locked([](sqlite3* h) {
        std::string sql = kAccountColumns;
        // The left join keeps an account whose group row no longer exists; an inner join would
        // drop it from the list. g.name becomes column 14.
        sql += ", g.name FROM account a LEFT JOIN account_group g ON g.id = a.gid ORDER BY a.gid, a.id";
        SqlStatement rows(h, sql.c_str());
        std::vector<AccountEntry> entries;
        while (rows.step()) entries.push_back({rows.text(13), rows.text(14), account_from_row(rows)});
        return entries;
    });
}

bool setting_account_update(const std::vector<AccountItem>& items) {
    // Protected before the transaction: the write lock is held only for the statements.
    std::vector<QString> passwords;
    // Filled in the order of items, because the transaction picks each password by the same index.
    for (const AccountItem& item : items) passwords.push_back(protect_password(item.password));
    in_transaction([&](sqlite3* h) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const AccountItem& item = items[i];
            // Tag and group together identify an account: a match is updated, otherwise a row is
            // inserted. If a pair occurs twice in the list, the second item finds the row the
            // first one inserted and updates it.
            SqlStatement row(h, "SELECT id FROM account WHERE platform_tag = ? AND gid = ?");
            row.bind(item.platform_tag).bind(item.gid);
            if (row.step()) {
                // With keep_password the CASE writes the stored, still protected value back, so a
                // password that was not entered again survives the save. Columns not named here,
                // such as keywords and cookie_expired_at, keep their values.
                SqlStatement(
                    h,
                    "UPDATE account SET password = CASE WHEN ? THEN password ELSE ? END, catename = ?, "
                    "sub_catename = ?, is_original = ?, is_open = ?, username = ?, is_set_keywords = ? "
                    "WHERE id = ?")
                    .bind(item.keep_password ? 1 : 0)
                    .bind(passwords[i])
                    .bind(item.catename)
                    .bind(item.sub_catename)
                    .bind(item.is_original)
                    .bind(item.is_open)
                    .bind(item.username)
                    .bind(item.is_set_keywords)
                    .bind(row.integer(0))
                    .run();
            } else {
                // There is no earlier password to keep here, so keep_password plays no part and
                // the item's own password is stored, even when empty.
                SqlStatement(h,
                             "INSERT INTO account (platform_tag, username, password, catename, sub_catename, "
                             "is_original, is_open, gid, is_set_keywords) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .bind(item.platform_tag)
                    .bind(item.username)
                    .bind(passwords[i])
                    .bind(item.catename)
                    .bind(item.sub_catename)
                    .bind(item.is_original)
                    .bind(item.is_open)
                    .bind(item.gid)
                    .bind(item.is_set_keywords)
                    .run();
            }
        }
    });
    return true;
}

void setting_account_update_cookie_expired_time(qint64 account_id, double days) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Days may be fractional and are rounded to whole seconds: 0.5 days gives 43200, so a login
    // saved at 1000000 expires at 1043200.
    const qint64 expires = now + static_cast<qint64>(std::llround(days * 24 * 3600));
    locked([&](sqlite3* h) {
        SqlStatement(h, "UPDATE account SET cookie_expired_at = ? WHERE id = ?")
            .bind(expires)
            .bind(account_id)
            .run();
    });
}

// Sets the expiry to 0, the start of the Unix epoch and so long past, for the whole list in one
// transaction. An empty list changes nothing.
void account_cookie_expired_reset(const std::vector<qint64>& account_ids) {
    in_transaction([&](sqlite3* h) {
        for (qint64 id : account_ids)
            SqlStatement(h, "UPDATE account SET cookie_expired_at = 0 WHERE id = ?").bind(id).run();
    });
}

std::vector<GroupRecord> account_group_select() {
    return locked([](sqlite3* h) {
        SqlStatement rows(h, "SELECT id, name FROM account_group");
        std::vector<GroupRecord> groups;
        while (rows.step()) groups.push_back({rows.integer(0), rows.text(1)});
        return groups;
    });
}

void account_group_create(const QString& name) {
    locked(
        [&](sqlite3* h) { SqlStatement(h, "INSERT INTO account_group (name) VALUES (?)").bind(name).run(); });
}

// Removes the group's accounts along with it. Both deletes share one transaction, so that accounts
// are not left pointing at a group that is gone.
void account_group_delete(qint64 id) {
    in_transaction([&](sqlite3* h) {
        SqlStatement(h, "DELETE FROM account_group WHERE id = ?").bind(id).run();
        SqlStatement(h, "DELETE FROM account WHERE gid = ?").bind(id).run();
    });
}

}  // namespace store
