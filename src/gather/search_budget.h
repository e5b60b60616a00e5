#pragma once

#include <QString>
#include <cstddef>

namespace gather {

// What one author search may hold, over all its authors and sites: a listing of millions of videos would
// otherwise grow until memory runs out and lose every row found. The first refusal is told in the console.
class SearchBudget {
  public:
    static constexpr int kMaxPages = 200;
    static constexpr std::size_t kMaxRows = 10000;

    explicit SearchBudget(int max_pages = kMaxPages, std::size_t max_rows = kMaxRows);

    // Counts a page about to be read; false once the search has read its pages.
    bool take_page();
    // Counts a row about to be kept; false once the search holds its rows.
    bool take_row();
    bool spent() const { return spent_; }
    std::size_t rows() const { return rows_; }

  private:
    void stop(const QString& what);

    int max_pages_;
    std::size_t max_rows_;
    int pages_ = 0;
    std::size_t rows_ = 0;
    bool spent_ = false;
};

}  // namespace gather
