#pragma once

#include <nlohmann/json.hpp>

namespace browser {

// Member order matters: cookies are written back in the order the browser gave them.
using Json = nlohmann::ordered_json;

}  // namespace browser
