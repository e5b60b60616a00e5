#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "core/records.h"

class QLabel;
class QPushButton;
class Ui_CookieAuthManage;

// Shows which switched-on accounts of a group have lost their saved login and re-captures one by hand.
class CookieAuthManage : public QDialog {
    Q_OBJECT
  public:
    // The group's switched-on accounts, keyed by platform tag.
    explicit CookieAuthManage(const AccountMap& accounts, QWidget* parent = nullptr);
    ~CookieAuthManage() override;

    // Whether the account's saved cookies no longer count, for the platforms this dialog re-authorises.
    static bool cookie_expired(const QString& tag, const AccountRecord& account);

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
        QString login_job;
    };
    // Starts the row's login job for its account on a new thread and closes the dialog.
    void reauthorise(const Row& row);

    std::unique_ptr<Ui_CookieAuthManage> ui_;
    AccountMap accounts_;
    std::map<QString, bool> expired_;
    std::vector<Row> rows_;
};
