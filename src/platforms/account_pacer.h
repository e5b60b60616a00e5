#pragma once

#include <QtGlobal>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

namespace platforms {

// Spaces one account's publish pieces whatever run they belong to. A piece starts only when the account's
// previous piece ended at least the larger of the two runs' paces ago, and never beside a piece of a paced
// run on the same account; pieces of runs without a pace may share the account as before.
class AccountPacer {
  public:
    using Clock = std::chrono::steady_clock;

    // Takes the account for a piece of a run with this pace; nothing when taken, else when to ask again.
    std::optional<Clock::time_point> try_take(qint64 account, std::chrono::milliseconds pace);
    // The piece taken with this pace has ended.
    void release(qint64 account, std::chrono::milliseconds pace);

  private:
    // How often a piece waiting behind a running one asks again: its end is not known ahead.
    static constexpr std::chrono::milliseconds kBusyRetry{1000};

    struct Account {
        int running = 0;
        std::chrono::milliseconds running_pace{};  // the largest pace among the running pieces
        std::optional<Clock::time_point> last_end{};
        std::chrono::milliseconds last_pace{};
    };

    std::mutex lock_;
    std::map<qint64, Account> accounts_;
};

}  // namespace platforms
