/*
 * Serves ledger records to a table view from a list of ids and a small cache of record blocks.
 * set_filter() replaces the ids and empties the cache; data() then goes through record() to
 * block(), which fetches a block from the service when it is not cached. cells() turns a record
 * into text for both the table and the export, so the two look alike.
 */
#include "ledger_table_model.h"

#include <QDateTime>

#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"

namespace widgets {

namespace {

enum Column { kTime, kGroup, kPlatform, kAccount, kTitle, kState, kReason, kColumns };

// A tag the catalogue does not know is shown as it is.
QString platform_name(const QString& tag) {
    const platforms::PlatformInfo* platform = platforms::find_platform(tag);
    return platform ? platform->display_name : tag;
}

}  // namespace

LedgerTableModel::LedgerTableModel(platforms::PublishingService& service, QObject* parent)
    : QAbstractTableModel(parent), service_(service) {}

void LedgerTableModel::set_filter(const LedgerFilter& filter) {
    // The ids are read before the reset begins, so an exception from the service leaves the model
    // as it was.
    std::vector<qint64> ids = service_.record_ids(filter);
    beginResetModel();
    ids_ = std::move(ids);
    // Blocks are keyed by their number, which stands for other records once the ids change.
    blocks_.clear();
    endResetModel();
}

int LedgerTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

int LedgerTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

const std::vector<LedgerRow>& LedgerTableModel::block(int index) const {
    if (auto found = blocks_.find(index); found != blocks_.end()) return found->second;
    // Scrolling far keeps memory flat: the blocks furthest from this one go first.
    while (blocks_.size() >= kBlocksKept) {
        auto first = blocks_.begin();
        auto last = std::prev(blocks_.end());
        // With blocks 5 to 68 kept and 10 wanted, the distances are 5 and 58, so 68 goes; with 100
        // wanted, 5 goes.
        blocks_.erase(index - first->first > last->first - index ? first : last);
    }
    const auto begin = ids_.begin() + static_cast<std::ptrdiff_t>(index) * kBlock;
    // The last block may be short: of 600 ids, block 2 starts at 512 and takes the remaining 88.
    const auto end = ids_.end() - begin > kBlock ? begin + kBlock : ids_.end();
    return blocks_[index] = service_.records(std::vector<qint64>(begin, end));
}

// The row must be within rowCount(). The reference points into the cache and holds only until its
// block is dropped or the filter is set again, so copy the row to keep it.
const LedgerRow& LedgerTableModel::record(int row) const {
    static const LedgerRow kGone;
    const std::vector<LedgerRow>& rows = block(row / kBlock);
    const std::size_t at = static_cast<std::size_t>(row % kBlock);
    // A record pruned since the filter was read shows empty.
    return at < rows.size() && rows[at].id == ids_[static_cast<std::size_t>(row)] ? rows[at] : kGone;
}

QVariant LedgerTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LedgerRow& row = record(index.row());
    if (role == Qt::DisplayRole) return cells(row).value(index.column());
    if (role == Qt::ToolTipRole && (index.column() == kTitle || index.column() == kReason))
        return cells(row).value(index.column());
    return {};
}

QVariant LedgerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return headings().value(section);
}

QStringList LedgerTableModel::headings() {
    return {QStringLiteral("时间"), QStringLiteral("分组"), QStringLiteral("平台"), QStringLiteral("账号"),
            QStringLiteral("标题"), QStringLiteral("状态"), QStringLiteral("原因")};
}

QStringList LedgerTableModel::cells(const LedgerRow& record) {
    if (record.id == 0) return QStringList(kColumns, QString());
    // The order must match Column and headings(). The last cell holds the current step while a job
    // runs and the reason otherwise.
    return {QDateTime::fromSecsSinceEpoch(record.updated_at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            record.group_name,
            platform_name(record.platform_tag),
            record.account_name,
            record.video_title,
            ledger_state_name(record.state),
            record.state == LedgerState::running ? record.step : record.reason};
}

std::vector<QStringList> LedgerTableModel::shown_rows() const {
    std::vector<QStringList> rows;
    rows.reserve(ids_.size());
    // Reads all records in one call past the cache, so an export does not push out the blocks the
    // view is using.
    for (const LedgerRow& record : service_.records(ids_)) rows.push_back(cells(record));
    return rows;
}

}  // namespace widgets
