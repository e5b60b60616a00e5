#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "platforms/login_health_service.h"

class Ui_AccountHealthBoard;

namespace widgets {

// The health board "账号状态": every switched-on account's saved login, its last check and its last
// publish; checks of all or one account, a new login from a row, and the daily check's time. Sorted by a
// click on a column's header, filtered by state and group.
class AccountHealthBoard : public QWidget {
    Q_OBJECT
  public:
    enum Column { Group, Platform, User, State, DaysLeft, LastCheck, LastPublish, Actions };

    explicit AccountHealthBoard(platforms::LoginHealthService& service, QWidget* parent = nullptr);
    ~AccountHealthBoard() override;

    Ui_AccountHealthBoard* form() const { return ui_.get(); }
    // Rereads the accounts and their checks and shows them as filtered and sorted.
    void refresh();
    // Sorts by the column; the same column again turns the order round.
    void sort_by(int column);
    // The accounts shown, top to bottom.
    const std::vector<platforms::HealthRow>& shown_rows() const { return shown_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fill_group_filter();
    void fill_table();
    bool passes_filters(const platforms::HealthRow& row) const;
    void put_row(int index, const platforms::HealthRow& row);
    QWidget* actions_cell(const platforms::HealthRow& row);
    void show_daily_time();
    void apply_daily_time();

    platforms::LoginHealthService& service_;
    std::unique_ptr<Ui_AccountHealthBoard> ui_;
    std::vector<platforms::HealthRow> rows_;
    std::vector<platforms::HealthRow> shown_;
    int sort_column_ = Group;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

}  // namespace widgets
