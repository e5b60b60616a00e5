#pragma once

#include <QString>

#include "error.h"

// Base addresses of every outside site, with their scheme, read from the operator's hosts.json
// (locations::user_path).
namespace hosts {

// The file cannot be read, is not a JSON object (told with the line and column of the fault), or lacks the
// address asked for; the message names the file.
class HostsError : public core::Error {
  public:
    using core::Error::Error;
};

// The base address stored under the key, without a trailing slash; throws HostsError.
QString base(const QString& key);
// Base address plus a path that starts with "/".
QString url(const QString& key, const QString& path);
// Forgets what was read so the file is read again (tests write their own copy).
void reload();

}  // namespace hosts
