#pragma once

#include <string>

namespace test_support {

// The text as HTML character data: & < > " ' escaped, so a stand-in page shows it exactly.
std::string html_escape(const std::string& text);

}  // namespace test_support
