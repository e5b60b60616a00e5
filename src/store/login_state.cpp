/*
 * Maps login states to their stored key and display text, and keys back to states, over one shared
 * table. Both directions search by value, so only the first row's place matters.
 */
#include "login_state.h"

namespace {

struct StateNames {
    LoginState state;
    const char* key;
    const char* text;
};

constexpr StateNames kNames[] = {
    {LoginState::Unchecked, "unchecked", "未检查"},
    {LoginState::Valid, "valid", "有效"},
    {LoginState::Expired, "expired", "已过期"},
    {LoginState::NotLoggedIn, "not_logged_in", "未登录"},
    {LoginState::CheckFailed, "check_failed", "检查失败"},
};

const StateNames& names_of(LoginState state) {
    for (const StateNames& names : kNames)
        if (names.state == state) return names;
    // A value without a row borrows the first one, so Unchecked must stay at the top.
    return kNames[0];
}

}  // namespace

QString login_state_text(LoginState state) {
    return QString::fromUtf8(names_of(state).text);
}

QString login_state_key(LoginState state) {
    return QString::fromLatin1(names_of(state).key);
}

LoginState login_state_from_key(const QString& key) {
    for (const StateNames& names : kNames)
        if (key == QLatin1String(names.key)) return names.state;
    return LoginState::Unchecked;
}
