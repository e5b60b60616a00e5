/*
 * Decides under one mutex whether a piece may start on an account; each successful try_take needs
 * one release, whose time starts the next wait.
 */
#include "account_pacer.h"

#include <algorithm>

namespace platforms {

std::optional<AccountPacer::Clock::time_point> AccountPacer::try_take(qint64 account,
                                                                      std::chrono::milliseconds pace) {
    const Clock::time_point now = Clock::now();
    std::lock_guard guard(lock_);
    Account& state = accounts_[account];
    if (state.running > 0 && (pace.count() > 0 || state.running_pace.count() > 0)) return now + kBusyRetry;
    if (state.last_end) {
        // If the last piece had a 90 s pace and this one 60 s, the account is ready 90 s after
        // that end.
        const Clock::time_point ready = *state.last_end + std::max(pace, state.last_pace);
        if (now < ready) return ready;
    }
    ++state.running;
    state.running_pace = std::max(state.running_pace, pace);
    return std::nullopt;
}

void AccountPacer::release(qint64 account, std::chrono::milliseconds pace) {
    std::lock_guard guard(lock_);
    Account& state = accounts_[account];
    state.running = std::max(0, state.running - 1);
    if (state.running == 0) state.running_pace = {};
    state.last_end = Clock::now();
    state.last_pace = pace;
}

}  // namespace platforms
