#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "json.h"

// The per-account file that carries a platform login from one browser to the next.
namespace browser {

// cookies/<prefix><account id>.cookie in the operator's files (locations::user_path); each platform has its own
// prefix
// ("toutiao_", "qqom_"). Throws core::Error for an empty prefix.
QString cookie_file_path(const QString& prefix, qint64 account_id);

// The plain content: the cookie array as one line of pure-ASCII JSON.
QByteArray cookie_file_text(const Json& cookies);
// Writes the protected plain content, replacing the whole file; makes the cookie folder when it is missing.
void save_cookie_file(const QString& path, const Json& cookies);
// The parsed content; nothing when the file is missing or empty, or when this user cannot unprotect it
// (logged as a warning, so the platform's login runs again). Throws core::Error when the content is not JSON.
std::optional<Json> read_cookie_file(const QString& path);

}  // namespace browser
