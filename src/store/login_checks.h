#pragma once

#include <QString>
#include <QTime>
#include <map>
#include <optional>

#include "login_state.h"

// The store's record of login checks: per account the last state found and when.
namespace store {

struct LoginCheck {
    LoginState state = LoginState::Unchecked;
    qint64 checked_at = 0;  // Unix seconds
};

void login_check_save(qint64 account_id, LoginState state, qint64 checked_at);
std::optional<LoginCheck> login_check_find(qint64 account_id);
// Every account's last check, by account id.
std::map<qint64, LoginCheck> login_check_select();
// A saved login found logged out stops counting now (an expiry already past stays as it is).
void account_cookie_expire_now(qint64 account_id);

// The time of the daily check, if the operator switched it on.
std::optional<QTime> daily_check_time_select();
void daily_check_time_update(std::optional<QTime> time);

}  // namespace store
