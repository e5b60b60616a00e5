#pragma once

#include <QString>

// What the last look at an account's saved login found.
enum class LoginState {
    Unchecked,    // never looked at
    Valid,        // the back-office showed its logged-in page
    Expired,      // logged out, seen twice
    NotLoggedIn,  // no saved login to look with
    CheckFailed,  // no answer: a network error, a time-out or a server error
};

// The state as the operator reads it: 有效, 已过期, 未登录, 检查失败, 未检查.
QString login_state_text(LoginState state);
// The state's word in the store; unknown words read as Unchecked.
QString login_state_key(LoginState state);
LoginState login_state_from_key(const QString& key);
