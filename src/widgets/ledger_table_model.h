#pragma once

#include <QAbstractTableModel>
#include <map>
#include <vector>

#include "store/ledger_record.h"

namespace platforms {
class PublishingService;
}

namespace widgets {

// The publish ledger as the history page shows it: the ids of the filtered records are read at once, the
// records themselves in blocks as the view asks for rows, so a hundred thousand records cost one list of
// numbers and a screenful of rows.
class LedgerTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit LedgerTableModel(platforms::PublishingService& service, QObject* parent = nullptr);

    // Reads the records matching the filter, newest first.
    void set_filter(const LedgerFilter& filter);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const LedgerRow& record(int row) const;
    // The column headings and every row of the filter as shown, for an export.
    static QStringList headings();
    std::vector<QStringList> shown_rows() const;
    // A record's cells as the table shows them.
    static QStringList cells(const LedgerRow& record);

  private:
    static constexpr int kBlock = 256;
    static constexpr std::size_t kBlocksKept = 64;
    const std::vector<LedgerRow>& block(int index) const;

    platforms::PublishingService& service_;
    std::vector<qint64> ids_;
    mutable std::map<int, std::vector<LedgerRow>> blocks_;
};

}  // namespace widgets
