#include "search_budget.h"

#include "core/console.h"

namespace gather {

SearchBudget::SearchBudget(int max_pages, std::size_t max_rows)
    : max_pages_(max_pages), max_rows_(max_rows) {}

bool SearchBudget::take_page() {
    if (spent_) return false;
    if (pages_ >= max_pages_) {
        stop(QStringLiteral("%1页").arg(max_pages_));
        return false;
    }
    ++pages_;
    return true;
}

bool SearchBudget::take_row() {
    if (spent_) return false;
    if (rows_ >= max_rows_) {
        stop(QStringLiteral("%1条").arg(max_rows_));
        return false;
    }
    ++rows_;
    return true;
}

void SearchBudget::stop(const QString& what) {
    spent_ = true;
    print_console(
        QStringLiteral("已达到单次搜索的上限（%1），停止读取，保留已读到的%2条视频").arg(what).arg(rows_));
}

}  // namespace gather
