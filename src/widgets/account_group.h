#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "store/records.h"

namespace platforms {
class AccountService;
}

class Ui_AccountGroup;

namespace widgets {

// The account groups page: create and delete groups, open a group's account settings, list its switched-on
// accounts and open an account's platform in a visible browser.
class AccountGroup : public QWidget {
    Q_OBJECT
  public:
    explicit AccountGroup(platforms::AccountService& accounts, QWidget* parent = nullptr);
    ~AccountGroup() override;

    // Rereads all groups and rebuilds the group table.
    void refresh_group_table();
    // Creates a group from the trimmed input; an empty name does nothing.
    void action_create();
    // Deletes the group and its accounts once the operator confirms.
    void action_delete(qint64 id);
    // Lists the group's switched-on accounts in the account table.
    void action_detail(qint64 id);
    // Opens the account settings of the group and returns when they are closed.
    void account_manage(qint64 id);
    // Opens the account's platform in a visible browser, off this thread.
    void open_page(const QString& tag, const AccountRecord& account);

  signals:
    // "账号状态" was pressed: the window shows the health board.
    void healthBoardRequested();

  private:
    QWidget* get_account_group_toolbar(qint64 id);
    QWidget* get_account_toolbar(const QString& tag, const AccountRecord& account);

    platforms::AccountService& accounts_;
    std::unique_ptr<Ui_AccountGroup> ui_;
    std::vector<GroupRecord> groups;
};

}  // namespace widgets
