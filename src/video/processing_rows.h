#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <functional>
#include <vector>

#include "processing_record.h"

namespace video {

// The processing page's list: one row per imported video, its tick, title, progress and options as the
// table shows them. The progress is what the last once-a-second poll of the rows' atomics found.
class ProcessingRows : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        kCheckColumn,
        kTitleColumn,
        kProgressColumn,
        kRemoveStartColumn,
        kRemoveEndColumn,
        kMirrorColumn,
        kBlackColumn,
        kLightColumn,
        kSpeedColumn,
        kMusicColumn,
        kEditColumn,
        kColumnCount
    };
    // The progress column's percent, for drawing its bar.
    static constexpr int kPercentRole = Qt::UserRole;

    explicit ProcessingRows(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const ProcessingRecord& record(int row) const { return rows_.at(row).record; }
    // The new list replaces the old one, ticks included.
    void replace(std::vector<ProcessingRecord> records);
    void change(int row, const std::function<void(ProcessingRecord&)>& set);
    void change_all(const std::function<void(ProcessingRecord&)>& set);
    void set_all_checked(bool checked);
    // The ticked rows in table order.
    std::vector<int> checked_rows() const;

    // Reads every row's progress now and goes on once a second from then on.
    void watch_progress();

  private:
    struct Row {
        ProcessingRecord record;
        int percent = 0;
        bool failed = false;
    };
    void poll_progress();

    std::vector<Row> rows_;
    QTimer ticker_;
};

}  // namespace video
