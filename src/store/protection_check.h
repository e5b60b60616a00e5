#pragma once

#include <QString>
#include <vector>

namespace store {

// An account whose saved password or login the current protection key cannot open.
struct LostSecret {
    QString group_name;
    QString platform_tag;
    QString username;
    bool password = false;
    bool login = false;
};

// Compares the user's protection key with the fingerprint kept in the store. When they differ (a new,
// lost or replaced key) lists the accounts whose saved password or cookie file the key cannot open, marks
// those logins expired and keeps the new fingerprint, so that a replaced key is reported once. The stored
// secrets stay as they are: the old key put back opens them again. Throws core::Error for a key file that
// is not a key.
std::vector<LostSecret> check_protection_key();

}  // namespace store
