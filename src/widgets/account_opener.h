#pragma once

#include <QString>

#include "core/records.h"

// Opens the account's platform back-office in a visible browser, on a thread of its own; the window stays
// open for the operator. A tag the program has no opener for does nothing; a platform whose opener is not
// available says so on the console.
void start_platform_opener(const QString& tag, const AccountRecord& account);
