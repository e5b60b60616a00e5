#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "records.h"

// What the publish ledger keeps: one record per publish run, item, account and platform.

// `retried`: a failed or unconfirmed record that a later run published again; the later run holds its fate.
enum class LedgerState { queued, running, published, failed, draft, unconfirmed, retried };

// The word kept in the store, and the word the operator reads.
QString ledger_state_key(LedgerState state);
QString ledger_state_name(LedgerState state);
std::optional<LedgerState> ledger_state_from_key(const QString& key);
const std::vector<LedgerState>& ledger_states();

// One account of a run, with the items it is to publish.
struct LedgerTarget {
    QString platform_tag;
    qint64 account_id = 0;
    QString account_name;
    std::vector<VideoItem> items;
    // For a retry, the record each item publishes again (one per item); empty for a new run.
    std::vector<qint64> sources{};
};

// One record as the history page and the retry show it.
struct LedgerRow {
    qint64 id = 0;
    qint64 run_id = 0;
    qint64 updated_at = 0;  // Unix seconds of the latest change of state
    QString group_name;
    QString platform_tag;
    QString account_name;
    qint64 account_id = 0;
    QString video_title;
    LedgerState state = LedgerState::queued;
    QString step;
    QString reason;
    QString evidence;  // screenshot of the failure, empty when none was kept
};

// What the history page asks for; an empty member does not filter.
struct LedgerFilter {
    qint64 from = 0;  // Unix seconds, inclusive
    qint64 to = 0;    // Unix seconds, exclusive; 0: no end
    std::optional<qint64> gid{};
    QString platform_tag{};
    std::optional<LedgerState> state{};
    QString title_contains{};
};

// One run a program left in its middle.
struct InterruptedRun {
    qint64 run_id = 0;
    QString group_name;
    qint64 started_at = 0;  // Unix seconds
    int failed = 0;         // never reached the final click
    int unconfirmed = 0;    // ended after it: may be out
};

// What start-up found left by a program that ended in the middle of its runs.
struct LedgerRecovery {
    int failed = 0;
    int unconfirmed = 0;
    std::vector<InterruptedRun> runs{};  // oldest first
    bool empty() const { return failed == 0 && unconfirmed == 0; }
};

struct LedgerGroup {
    qint64 gid = 0;
    QString name;
};

// A platform's state for one item in its newest record.
struct LedgerItemState {
    qint64 video_id = 0;
    QString platform_tag;
    LedgerState state = LedgerState::queued;
    QString reason;
};
