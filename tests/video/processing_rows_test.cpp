#include "video/processing_rows.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "support/qt_helpers.h"

namespace {

using video::ProcessingRows;

// Three rows; every announced change is kept as its first and last row and column.
class ProcessingRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rows_.replace(std::vector<video::ProcessingRecord>(3));
        QObject::connect(
            &rows_, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& from, const QModelIndex& to) { changed_.emplace_back(from, to); });
    }
    QString status(int row) const {
        return rows_.index(row, ProcessingRows::kProgressColumn).data().toString();
    }
    video::RowProgress& progress(int row) { return *rows_.record(row).progress; }

    ProcessingRows rows_;
    std::vector<std::pair<QModelIndex, QModelIndex>> changed_;
};

// The workers' numbers reach the list at the next poll, and only the rows that changed are announced, so a
// batch of many rows repaints what moved.
TEST_F(ProcessingRowsTest, ProgressShowsAtThePollAndAnnouncesOnlyTheRowsThatChanged) {
    rows_.watch_progress();
    progress(0).process_num = 40;
    progress(2).state = video::RunState::failed;
    EXPECT_EQ(status(0), QStringLiteral("0%")) << "nothing shows before the poll";

    ASSERT_TRUE(test_support::wait_until([&] { return changed_.size() >= 2; }, 3000));
    std::set<int> announced;
    for (const auto& [from, to] : changed_) {
        EXPECT_EQ(from.column(), ProcessingRows::kProgressColumn);
        EXPECT_EQ(to.column(), ProcessingRows::kProgressColumn);
        for (int row = from.row(); row <= to.row(); ++row) announced.insert(row);
    }
    EXPECT_EQ(announced, (std::set<int>{0, 2}));
    EXPECT_EQ(status(0), QStringLiteral("40%"));
    EXPECT_EQ(rows_.index(0, ProcessingRows::kProgressColumn).data(ProcessingRows::kPercentRole), 40);
    EXPECT_EQ(status(1), QStringLiteral("0%"));
    EXPECT_EQ(status(2), QStringLiteral("失败"));

    // The polls go on; an unchanged list announces nothing.
    changed_.clear();
    progress(1).process_num = 100;
    ASSERT_TRUE(test_support::wait_until([&] { return status(1) == QStringLiteral("100%"); }, 3000));
    EXPECT_EQ(changed_.size(), 1u);
}

}  // namespace
