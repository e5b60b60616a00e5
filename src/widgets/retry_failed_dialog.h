#pragma once

#include <QDialog>
#include <vector>

#include "store/ledger_record.h"

class QListWidget;

namespace platforms {
class PublishingService;
}

namespace widgets {

// "重发失败项" for one run: its failed records go out again on the same accounts; its unconfirmed ones are
// listed apart and go only when ticked, since they may be out already. Published and draft records never.
class RetryFailedDialog : public QDialog {
    Q_OBJECT
  public:
    RetryFailedDialog(platforms::PublishingService& service, qint64 run, QWidget* parent = nullptr);

    // Whether the run has anything to publish again.
    bool has_choices() const { return !failed_.empty() || !unconfirmed_.empty(); }
    // Starts the retry with the ticked unconfirmed records and closes; stays open when nothing is chosen.
    void confirm();

  private:
    QListWidget* add_list(const QString& name, const std::vector<LedgerRow>& records, bool tickable);

    platforms::PublishingService& service_;
    qint64 run_;
    std::vector<LedgerRow> failed_;
    std::vector<LedgerRow> unconfirmed_;
    QListWidget* unconfirmed_list_ = nullptr;
};

}  // namespace widgets
