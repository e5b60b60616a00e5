#pragma once

#include <QtGlobal>
#include <optional>
#include <string_view>

namespace http {

class CurlRequest;

// A header's count of bytes ("1234"), or nothing for any other text.
std::optional<qint64> parse_byte_count(std::string_view text);

// A 206 reply must say it holds exactly the bytes first..last asked for ("bytes <first>-<last>/<size or *>"),
// and the resource's size when it is known; otherwise throws core::Error naming what the reply covers.
void check_content_range(const CurlRequest& request, qint64 first, qint64 last,
                         std::optional<qint64> size = std::nullopt);

}  // namespace http
