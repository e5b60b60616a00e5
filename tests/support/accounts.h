#pragma once

#include <QString>

#include "store/records.h"

namespace test_support {

// A group with one switched-on account for the platform tag in the open test database; gives its record.
AccountRecord make_account(const QString& tag, const QString& username = QStringLiteral("operator"),
                           const QString& password = QString());

}  // namespace test_support
