/*
 * Serves the processing page's records to a Qt table view and keeps the progress column in step
 * with running jobs. Jobs report through the atomics in each record's shared RowProgress; a timer
 * copies these into plain fields of the row and announces only the cells that changed, so what the
 * view draws comes from the copies. Edits to the rows emit the matching model signal, without
 * which a view would go on showing old values. The timer starts with the first watch_progress call
 * and runs on from there.
 */
#include "processing_rows.h"

namespace video {

namespace {

constexpr int kPollMilliseconds = 1000;

QString yes_no(bool value) {
    return value ? QStringLiteral("是") : QStringLiteral("否");
}

QString option_text(const ProcessingRecord& record, int column) {
    const VideoOptions& options = record.options;
    switch (column) {
        case ProcessingRows::kRemoveStartColumn:
            return QString::number(options.remove_start);
        case ProcessingRows::kRemoveEndColumn:
            return QString::number(options.remove_end);
        case ProcessingRows::kMirrorColumn:
            return yes_no(options.mirrorx);
        case ProcessingRows::kBlackColumn:
            return yes_no(options.black);
        case ProcessingRows::kLightColumn:
            return QString::number(options.light, 'f', 1);
        case ProcessingRows::kSpeedColumn:
            return QString::number(options.speed, 'f', 1);
        // data() asks only for option columns, so the one left over here is kMusicColumn.
        default:
            return record.music_name;
    }
}

// Relies on the enum keeping the option columns side by side. A column inserted between these two
// is treated as an option: centred, display only and in need of its own case in option_text.
bool is_option_column(int column) {
    return column >= ProcessingRows::kRemoveStartColumn && column <= ProcessingRows::kMusicColumn;
}

}  // namespace

ProcessingRows::ProcessingRows(QObject* parent) : QAbstractTableModel(parent) {
    ticker_.setInterval(kPollMilliseconds);
    connect(&ticker_, &QTimer::timeout, this, &ProcessingRows::poll_progress);
}

int ProcessingRows::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children, so Qt expects 0 for
    // it.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ProcessingRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ProcessingRows::data(const QModelIndex& index, int role) const {
    // Rejects invalid and out-of-range indexes, which makes the unchecked rows_[] below sound.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const Row& row = rows_[index.row()];
    const int column = index.column();
    if (column == kCheckColumn && role == Qt::CheckStateRole)
        return row.record.checked ? Qt::Checked : Qt::Unchecked;
    if (column == kTitleColumn && role == Qt::DisplayRole) return row.record.title;
    if (column == kProgressColumn && role == Qt::DisplayRole)
        return row.failed ? QStringLiteral("失败") : QStringLiteral("%1%").arg(row.percent);
    // Stays a number even when the display text says the run failed, so the bar can still show how
    // far it got.
    if (column == kProgressColumn && role == kPercentRole) return row.percent;
    if (is_option_column(column) && role == Qt::DisplayRole) return option_text(row.record, column);
    if (is_option_column(column) && role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

bool ProcessingRows::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != kCheckColumn ||
        role != Qt::CheckStateRole)
        return false;
    // The value arrives as a Qt::CheckState number; whatever is not fully checked counts as
    // unticked.
    rows_[index.row()].record.checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant ProcessingRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The texts follow the order of the Column enum, so a new column needs its text at the same
    // position.
    static const char* const kHeaders[kColumnCount] = {"#",      "标题", "状态", "去片头",   "去片尾", "翻转",
                                                       "黑白化", "亮度", "速度", "背景音乐", "操作"};
    return section >= 0 && section < kColumnCount ? QString::fromUtf8(kHeaders[section]) : QVariant();
}

Qt::ItemFlags ProcessingRows::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    if (index.column() == kCheckColumn)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    // The option cells are shown, not chosen: they change only through the controls and the dialog.
    if (is_option_column(index.column())) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ProcessingRows::replace(std::vector<ProcessingRecord> records) {
    beginResetModel();
    rows_.clear();
    for (ProcessingRecord& record : records) {
        Row row{std::move(record)};
        // Starts from the atomics' present values, so the first drawing is right and the next poll
        // does not announce cells that have not changed.
        row.percent = row.record.progress->process_num;
        row.failed = row.record.progress->state == RunState::failed;
        rows_.push_back(std::move(row));
    }
    endResetModel();
}

// A row outside the list throws std::out_of_range before set is called. The whole row is announced
// because set may touch any field.
void ProcessingRows::change(int row, const std::function<void(ProcessingRecord&)>& set) {
    set(rows_.at(row).record);
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void ProcessingRows::change_all(const std::function<void(ProcessingRecord&)>& set) {
    // Without rows the last index would be at row -1, which is no valid range to announce.
    if (rows_.empty()) return;
    for (Row& row : rows_) set(row.record);
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

void ProcessingRows::set_all_checked(bool checked) {
    if (rows_.empty()) return;
    for (Row& row : rows_) row.record.checked = checked;
    emit dataChanged(index(0, kCheckColumn), index(rowCount() - 1, kCheckColumn), {Qt::CheckStateRole});
}

// The result holds row numbers, not records, so it loses its meaning once replace has run.
std::vector<int> ProcessingRows::checked_rows() const {
    std::vector<int> checked;
    for (int row = 0; row < rowCount(); ++row)
        if (rows_[row].record.checked) checked.push_back(row);
    return checked;
}

void ProcessingRows::watch_progress() {
    poll_progress();
    // Starting an active timer again would restart its interval, and frequent calls could keep
    // putting off the next poll.
    if (!ticker_.isActive()) ticker_.start();
}

void ProcessingRows::poll_progress() {
    for (int i = 0; i < rowCount(); ++i) {
        Row& row = rows_[i];
        // The two atomics are read one after the other, so they may belong to slightly different
        // moments; the next poll evens that out.
        const int percent = row.record.progress->process_num;
        const bool failed = row.record.progress->state == RunState::failed;
        // Skipping unchanged rows spares the view a redraw of every progress cell each second.
        if (percent == row.percent && failed == row.failed) continue;
        row.percent = percent;
        row.failed = failed;
        const QModelIndex cell = index(i, kProgressColumn);
        emit dataChanged(cell, cell, {Qt::DisplayRole, kPercentRole});
    }
}

}  // namespace video
