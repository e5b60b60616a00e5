#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "ledger_record.h"

struct sqlite3;

// The publish ledger in the store: every change of state is written, in its own transaction, before the
// work it records goes on, so a program that dies leaves a truthful record.
namespace store {

// Ledger tables that lack a column of ours (or demand one we never fill) are renamed aside together and made
// anew; gives the sentence that says so, empty when the ledger was whole. Run on every open, after the
// schema steps.
QString check_ledger_tables(sqlite3* handle);

// A run for the group with one queued record per target and item, written together; sets each item's
// ledger_record and gives the run's id. A retry's items whose source record is no longer failed or
// unconfirmed, or no longer its item's newest, are dropped from their targets, and the sources taken are
// marked retried by the new run; 0 and nothing written when no item is left.
qint64 ledger_run_create(qint64 gid, const QString& group_name, std::vector<LedgerTarget>& targets);
// The record is running at this step; once a step was the final click, the record stays past it.
void ledger_running(qint64 record, const QString& step, bool past_submit = false);
// A warning kept with the record (an unknown category) without changing its state.
void ledger_note(qint64 record, const QString& note);
// The record's final state; the reason follows any warning noted before.
void ledger_finish(qint64 record, LedgerState state, const QString& reason = {},
                   const QString& evidence = {});

// Records a program left queued or running: past the final click they become unconfirmed, otherwise failed;
// gives the runs they belong to.
LedgerRecovery ledger_recover();
// Removes the records (and runs) whose last change is older than keep_days; gives how many records went.
int ledger_prune(int keep_days);

// Record ids matching the filter, newest first.
std::vector<qint64> ledger_find(const LedgerFilter& filter);
// The records of these ids, in the order given.
std::vector<LedgerRow> ledger_rows(const std::vector<qint64>& ids);
// The account's newest record that has ended (published, draft, failed or unconfirmed), if any.
std::optional<LedgerRow> ledger_last_of_account(qint64 account_id);
// The run's records in one state that no later run has taken up (each still its item's newest record on its
// account and platform), oldest first.
std::vector<LedgerRow> ledger_run_rows(qint64 run_id, LedgerState state);
// The run's failed records and the unconfirmed ones chosen that no later run has taken up, as targets on the
// same accounts with the items as they were published then and the records as their sources; never a
// published or draft record.
std::vector<LedgerTarget> ledger_retry_targets(qint64 run_id, const std::vector<qint64>& unconfirmed);
// The group a run published to.
LedgerGroup ledger_run_group(qint64 run_id);
// The groups that have runs, by id.
std::vector<LedgerGroup> ledger_groups();
// For each item and platform, the state of its newest record.
std::vector<LedgerItemState> ledger_item_states(const std::vector<qint64>& video_ids);

}  // namespace store
