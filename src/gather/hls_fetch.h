#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/http.h"
#include "hls_playlist.h"

namespace gather {

// Turns the bytes of a transfer into the bytes written (a decryptor); called with an empty piece and
// last = true once the transfer is complete.
using ByteFilter = std::function<std::string(const char* data, std::size_t size, bool last)>;

// The whole body of a successful reply (2xx after redirects); throws core::Error otherwise.
std::string fetch_bytes(const QString& url, const http::Headers& headers = {});

// Streams a successful reply (or the range of it) through the filter into "<path>.part" and renames that to
// path once it is complete, so a file under its final name is always whole. Returns the bytes received.
qint64 fetch_to_file(const QString& url, const QString& path, const http::Headers& headers,
                     const std::optional<ByteRange>& range = std::nullopt, const ByteFilter& filter = {});

}  // namespace gather
