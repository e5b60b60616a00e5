#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace gather {

// A reply value as text: strings as they are, numbers in their shortest exact form, null as empty.
inline QString json_text(const nlohmann::json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return {};
    return QString::fromStdString(value.dump());
}

}  // namespace gather
