/*
 * Translates ledger states into the words kept in the store and shown to the operator, and stored
 * words back into states. One constant table feeds both directions and the list of states, so they
 * cannot drift apart.
 */
#include "ledger_record.h"

#include <array>

namespace {

struct StateWords {
    LedgerState state;
    const char* key;
    const char* name;
};

// Rows must stand in enum order, since words() indexes by the enum's value: failed is 3 and takes
// kWords[3]. A new state needs its row at the same position.
constexpr std::array<StateWords, 7> kWords{{
    {LedgerState::queued, "queued", "排队中"},
    {LedgerState::running, "running", "发布中"},
    {LedgerState::published, "published", "已发布"},
    {LedgerState::failed, "failed", "失败"},
    {LedgerState::draft, "draft", "草稿"},
    {LedgerState::unconfirmed, "unconfirmed", "未确认"},
    {LedgerState::retried, "retried", "已重发"},
}};

const StateWords& words(LedgerState state) {
    return kWords[static_cast<std::size_t>(state)];
}

}  // namespace

QString ledger_state_key(LedgerState state) {
    return QString::fromLatin1(words(state).key);
}

QString ledger_state_name(LedgerState state) {
    return QString::fromUtf8(words(state).name);
}

std::optional<LedgerState> ledger_state_from_key(const QString& key) {
    for (const StateWords& entry : kWords)
        if (key == QLatin1String(entry.key)) return entry.state;
    return std::nullopt;
}

const std::vector<LedgerState>& ledger_states() {
    static const std::vector<LedgerState> all = [] {
        std::vector<LedgerState> states;
        for (const StateWords& entry : kWords) states.push_back(entry.state);
        return states;
    }();
    return all;
}
