#pragma once

#include <QString>

#include "store/ledger_record.h"

class MainWindow;

namespace platforms {
class PublishingService;
}

// What the operator reads at start-up about the runs a program left in their middle.
QString interrupted_runs_text(const LedgerRecovery& found);

// Tells every interrupted run once, scheduled or not, and offers to publish their failed items again (on the
// rules of "重发失败项") or to open the history.
void tell_interrupted_runs(const LedgerRecovery& found, MainWindow& window,
                           platforms::PublishingService& publishing);
