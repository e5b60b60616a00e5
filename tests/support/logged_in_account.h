#pragma once

#include "browser/cookie_file.h"
#include "browser/json.h"
#include "store/db.h"
#include "support/accounts.h"

namespace test_support {

// An account of the platform whose saved login is the stand-in's session cookie, trusted for 30 days.
inline AccountRecord make_logged_in_account(const QString& tag, const QString& cookie_prefix,
                                            const browser::Json& session_cookie) {
    const AccountRecord account = make_account(tag);
    browser::save_cookie_file(browser::cookie_file_path(cookie_prefix, account.id),
                              browser::Json::array({session_cookie}));
    store::setting_account_update_cookie_expired_time(account.id, 30);
    return account;
}

}  // namespace test_support
