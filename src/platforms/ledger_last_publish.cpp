/*
 * Joins the state name and the local time of the account's last ledger row, or returns an empty
 * text without one.
 */
#include "ledger_last_publish.h"

#include <QDateTime>

#include "store/ledger.h"

namespace platforms {

QString LedgerLastPublish::last_publish(qint64 account_id) const {
    const std::optional<LedgerRow> last = store::ledger_last_of_account(account_id);
    if (!last) return {};
    return ledger_state_name(last->state) + QLatin1Char(' ') +
           QDateTime::fromSecsSinceEpoch(last->updated_at).toString(QStringLiteral("MM-dd HH:mm"));
}

}  // namespace platforms
