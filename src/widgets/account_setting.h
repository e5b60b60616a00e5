#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "store/records.h"
#include "widgets/account_section.h"

namespace platforms {
class AccountService;
}

class Ui_Setting_Account;

namespace widgets {

// The account settings of one group: one section per platform; a save writes the group's twelve records.
class AccountSetting : public QDialog {
    Q_OBJECT
  public:
    AccountSetting(platforms::AccountService& accounts, qint64 gid, QWidget* parent = nullptr);
    ~AccountSetting() override;

    // Fills every section from the group's records and connects the save button.
    void initData();
    // Fills the category boxes of a catalogue, selects the stored choice, then connects the cascade.
    void initCateData(const QString& catalogue, const QString& catename, const QString& sub_catename);
    // Refills the sub-category box of a catalogue from its selected category.
    void cate_value_change(const QString& catalogue);
    // Validates the switched-on platforms in order, writes all twelve records, reports and closes.
    void save_action();
    // False, after showing the warning, when any of the texts is empty once trimmed.
    bool check_form_emptyed(const QString& warning, const QStringList& fields);

  private:
    const AccountSection* section_of_catalogue(const QString& catalogue) const;
    // Shows the category's sub-categories and selects the stored one, or hides the box when there are none.
    void show_sub_categories(const AccountSection& section, const QString& sub_catename);

    platforms::AccountService& accounts_;
    std::unique_ptr<Ui_Setting_Account> ui_;
    qint64 gid_;
    AccountMap data_;
    std::vector<AccountSection> sections_;  // in save order
};

}  // namespace widgets
