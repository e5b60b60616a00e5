#pragma once

#include <QString>

#include "browser/web_driver.h"

namespace platforms {

struct FailureEvidence {
    QString description;  // both files, or why one could not be saved, for the log
    QString screenshot;   // the picture's path; empty when none was kept
};

// Saves what the page showed when an item failed: a screenshot and the page source in static/log/failures
// (owner only), named by platform tag, account id and time, after pruning the folder. Password fields are
// masked first; a page whose fields cannot be masked is not kept, nor anything when the folder is a link.
FailureEvidence save_failure_evidence(browser::WebDriver& driver, const QString& tag, qint64 account_id);

// Removes the evidence older than keep_days, then the oldest until the evidence holds at most max_bytes.
// Only files named as evidence count or go, never through a link; a folder that is a link is refused with a
// console line and false.
bool prune_failure_evidence(int keep_days = 10, qint64 max_bytes = 500LL * 1024 * 1024);

}  // namespace platforms
