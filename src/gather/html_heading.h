#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace gather {

// Real pages parse in milliseconds; a hostile nesting makes the parser's work grow with its square.
inline constexpr std::chrono::milliseconds kHtmlParseLimit{5000};

// The text content of the document's first h1 element, trimmed; nothing when the page has none. A parse
// that takes longer than the limit is given up with core::Error.
std::optional<QString> first_h1_text(const QString& html, std::chrono::milliseconds limit = kHtmlParseLimit);

}  // namespace gather
