#pragma once

#include <QWidget>
#include <memory>

#include "store/ledger_record.h"

class Ui_PublishHistory;

namespace platforms {
class PublishingService;
}

namespace widgets {

class LedgerTableModel;

// The history page "发布记录": every record of the publish ledger, newest first, filtered by date, group,
// platform, state and title; a record's screenshot, the retry of a run's failed items and a CSV export.
class PublishHistory : public QWidget {
    Q_OBJECT
  public:
    explicit PublishHistory(platforms::PublishingService& service, QWidget* parent = nullptr);
    ~PublishHistory() override;

    // Called each time the operator opens the page: reloads the group choice and the records.
    void onShow();
    // Reads the records of the filter as it stands.
    void query();
    // Writes the rows of the filter, as shown, to a CSV file; false when it cannot be written.
    bool export_csv_to(const QString& path) const;

    const LedgerTableModel& model() const { return *model_; }

  private:
    LedgerFilter filter() const;
    void fill_fixed_choices();
    void reload_groups();
    // The record of the selected row; none (with a box saying so) when no row is selected.
    std::optional<LedgerRow> selected_record();
    void export_csv();
    void open_evidence();
    void retry_failed();

    std::unique_ptr<Ui_PublishHistory> ui_;
    platforms::PublishingService& service_;
    LedgerTableModel* model_;
};

}  // namespace widgets
