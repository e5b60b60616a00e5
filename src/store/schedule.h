#pragma once

#include <QDateTime>
#include <vector>

#include "records.h"

// Publish runs kept for a later time.
namespace store {

// Scheduled publish runs
qint64 scheduled_run_insert(const ScheduledRun& run);
// The runs not started yet, earliest first.
std::vector<ScheduledRun> scheduled_run_waiting();
// Marks the run started; false when it was started already or is gone, so a run starts once.
bool scheduled_run_claim(qint64 id);
// Gives a claimed run back to the waiting ones, for a run that could not be queued after its claim.
void scheduled_run_release(qint64 id);
void scheduled_run_move(qint64 id, const QDateTime& due);
void scheduled_run_delete(qint64 id);

}  // namespace store
