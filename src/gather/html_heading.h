#pragma once

#include <QString>
#include <optional>

namespace gather {

// The text content of the document's first h1 element, trimmed; nothing when the page has none.
std::optional<QString> first_h1_text(const QString& html);

}  // namespace gather
