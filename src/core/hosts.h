#pragma once

#include <QString>

// Base addresses of every outside site, with their scheme, read from the operator's hosts.json
// (config::user_path).
namespace hosts {

// The base address stored under the key, without a trailing slash; throws core::Error when it is missing.
QString base(const QString& key);
// Base address plus a path that starts with "/".
QString url(const QString& key, const QString& path);
// Forgets what was read so the file is read again (tests write their own copy).
void reload();

}  // namespace hosts
