#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "store/records.h"

class QLabel;
class QPushButton;
class Ui_CookieAuthManage;

namespace platforms {
class AccountService;
struct PlatformInfo;
}  // namespace platforms

namespace widgets {

// Shows which switched-on accounts of a group have lost their saved login and re-captures one by hand.
class CookieAuthManage : public QDialog {
    Q_OBJECT
  public:
    // The group's switched-on accounts, keyed by platform tag.
    CookieAuthManage(platforms::AccountService& service, const AccountMap& accounts,
                     QWidget* parent = nullptr);
    ~CookieAuthManage() override;

    // Evaluates every account and sets up the nine rows.
    void initData();
    // Fills a status cell: red "登陆状态失效" for an expired switched-on account, nothing otherwise.
    void render_status(QLabel* status, const AccountRecord& account, bool expired);
    // Connects each row's button to its re-authorisation.
    void bind_event();

  private:
    struct Row {
        QString tag;
        QString name;
        QLabel* status;
        QPushButton* button;
    };
    // The platform's row, below the rows before it.
    Row add_row(const platforms::PlatformInfo& platform);
    // Starts the row's login for its account off this thread and closes the dialog.
    void reauthorise(const Row& row);

    platforms::AccountService& service_;
    std::unique_ptr<Ui_CookieAuthManage> ui_;
    AccountMap accounts_;
    std::map<QString, bool> expired_;
    std::vector<Row> rows_;
};

}  // namespace widgets
