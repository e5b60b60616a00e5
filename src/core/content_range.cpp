/*
 * Verifies that a partial HTTP reply covers the requested bytes, comparing its Content-Range text
 * with the expected start and then judging the size after the slash.
 */
#include "content_range.h"

#include <charconv>
#include <string>

#include "curl_request.h"
#include "error.h"

namespace http {

std::optional<qint64> parse_byte_count(std::string_view text) {
    qint64 value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a minus sign and stops at the first foreign character, so "-5" and "12a"
    // are refused here.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

void check_content_range(const CurlRequest& request, qint64 first, qint64 last, std::optional<qint64> size) {
    const std::string range = request.header("Content-Range").value_or("");
    const std::string expected = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/";
    // The minimum keeps substr from throwing on a missing or short header.
    const std::string_view rest = std::string_view(range).substr(std::min(range.size(), expected.size()));
    const std::optional<qint64> stated = parse_byte_count(rest);
    // With no known size, the stated one must still exceed last: 0-99 needs at least 100.
    const bool size_fits = rest == "*" || (stated && (size ? *stated == *size : *stated > last));
    if (!range.starts_with(expected) || !size_fits)
        throw core::Error("the reply of " + request.url() + " covers \"" + range + "\" instead of " +
                          expected + (size ? std::to_string(*size) : std::string("*")));
}

}  // namespace http
