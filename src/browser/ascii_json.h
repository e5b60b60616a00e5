#pragma once

#include <QByteArray>

#include "json.h"

namespace browser {

// JSON on one line with ", " between elements and ": " after names, every character outside printable ASCII
// written as a \u escape (UTF-16 units, so characters beyond the BMP become surrogate pairs).
QByteArray ascii_json(const Json& value);

}  // namespace browser
