/*
 * Finds the saved logins and passwords that the present protection key cannot open, once its
 * fingerprint differs from the stored one. Cookie files are tested by trying to open them, while a
 * lost password is already flagged on the loaded account. check_protection_key joins both results
 * per account.
 */
#include "protection_check.h"

#include <QDir>
#include <QFile>
#include <set>

#include "core/error.h"
#include "core/os.h"
#include "core/paths.h"
#include "db.h"

namespace store {

namespace {

// Account ids whose cookie file ("<prefix><account id>.cookie") holds bytes this key cannot open.
std::set<qint64> unreadable_cookie_accounts() {
    std::set<qint64> ids;
    const QDir folder(locations::user_path(QStringLiteral("cookies")));
    for (const QString& name : folder.entryList({QStringLiteral("*.cookie")}, QDir::Files)) {
        bool numeric = false;
        // chopped(7) drops ".cookie", and what follows the last underscore is the id:
        // a_b_12.cookie gives 12. Names without a number there are skipped.
        const qint64 id = name.chopped(7).section(QLatin1Char('_'), -1).toLongLong(&numeric);
        if (!numeric) continue;
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray stored = file.readAll();
        if (stored.isEmpty()) continue;
        try {
            // Only whether this throws matters; the opened bytes are dropped.
            os::unprotect(stored);
        } catch (const core::Error&) {
            ids.insert(id);
        }
    }
    return ids;
}

}  // namespace

std::vector<LostSecret> check_protection_key() {
    const QString fingerprint = os::protection_key_fingerprint();
    if (store::protection_fingerprint_select() == fingerprint) return {};

    const std::set<qint64> lost_logins = unreadable_cookie_accounts();
    std::vector<LostSecret> lost;
    std::vector<qint64> expired;
    for (const AccountEntry& entry : store::account_select_all()) {
        const bool login = lost_logins.count(entry.account.id) > 0;
        if (!login && !entry.account.password_lost) continue;
        lost.push_back({entry.group_name, entry.platform_tag, entry.account.username,
                        entry.account.password_lost, login});
        if (login) expired.push_back(entry.account.id);
    }
    store::account_cookie_expired_reset(expired);
    // Written last: if a step before it throws, the old fingerprint stays and the next call checks
    // again.
    store::protection_fingerprint_update(fingerprint);
    return lost;
}

}  // namespace store
