#pragma once

#include "store/login_state.h"
#include "store/records.h"

namespace platforms {

struct PlatformInfo;

// Whether the account has a saved login (a cookie file with something in it).
bool has_saved_login(const PlatformInfo& platform, qint64 account_id);

// A look at an account's saved login, as a job on a worker: a headless browser opens the back-office with
// the saved login exactly as the page class's login check does. A logged-out page is looked at once more
// after a pause and counts as expired only when both looks agree; a network error, a time-out or a server
// error is no answer (CheckFailed), never an expiry. Without a saved login no browser starts (NotLoggedIn).
// How long a look waits for the back-office page: 30 s, scaled down in tests to no less than 10 s, so a
// page still loads on a busy machine.
double login_check_page_load_seconds();
LoginState run_login_check(const PlatformInfo& platform, const AccountRecord& account,
                           double page_load_seconds = login_check_page_load_seconds());

// Keeps the answer: the check is written first, then the account's expiry follows it (valid: trusted for
// the platform's days from now; expired or not logged in: over now; no answer: unchanged).
void record_login_check(const PlatformInfo& platform, qint64 account_id, LoginState state);

}  // namespace platforms
