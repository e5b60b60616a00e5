#pragma once

#include <QString>

#include "browser/web_driver.h"

namespace platforms {

// Saves what the page showed when an item failed: a screenshot and the page source in static/log/failures
// (owner only), named by platform tag, account id and time. Gives a text naming both files (or why one could
// not be saved) for the log. Password fields are masked first; a page whose fields cannot be masked is not
// kept.
QString save_failure_evidence(browser::WebDriver& driver, const QString& tag, qint64 account_id);

}  // namespace platforms
