/*
 * Shows the account groups in one table and the accounts of a chosen group in a second one. Button
 * handlers pass through guarded() and work on the AccountService; creating or deleting a group
 * then rereads the list and rebuilds the group table, so the page does not patch single rows. Row
 * buttons carry the group id or the account itself, not a row number, and so do not depend on
 * table positions.
 */
#include "account_group.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platforms/account_service.h"
#include "platforms/platform_catalogue.h"
#include "ui_AccountGroup.h"
#include "widgets/account_setting.h"
#include "widgets/account_setting_window.h"
#include "widgets/factories.h"
#include "widgets/guarded_handler.h"
#include "widgets/read_qss.h"

namespace widgets {

namespace {

// Plain text: a group or user name that looks like markup is shown as typed.
QLabel* centred_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A cell of link buttons.
struct Toolbar {
    // Must stay declared before layout, which is built on it, as members are initialised in
    // declaration order. The widget has no parent and outlives this struct; setCellWidget() hands
    // it to the table.
    QWidget* widget = new QWidget;
    QHBoxLayout* layout = new QHBoxLayout(widget);

    Toolbar() { layout->setContentsMargins(5, 2, 5, 2); }
    QPushButton* add(const QString& text) {
        QPushButton* button = push_button(text, 0, 0, QStringLiteral("link"));
        layout->addWidget(button);
        return button;
    }
};

}  // namespace

AccountGroup::AccountGroup(platforms::AccountService& accounts, QWidget* parent)
    : QWidget(parent), accounts_(accounts), ui_(std::make_unique<Ui_AccountGroup>()) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("账号分组管理"));
    ui_->tableWidget->setColumnWidth(0, 80);
    ui_->tableWidget->setColumnWidth(1, 120);
    ui_->tableWidget->setColumnWidth(2, 200);
    for (int column = 0; column < 3; ++column) ui_->tableWidget_account->setColumnWidth(column, 120);
    apply_style_sheet(this);
    connect(ui_->btn_create, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("新建组"), [this] { action_create(); }));
    connect(ui_->btn_health, &QPushButton::clicked, this, &AccountGroup::healthBoardRequested);
    refresh_group_table();
}

// Defined here because the header only forward-declares Ui_AccountGroup, and unique_ptr needs the
// complete type to delete it.
AccountGroup::~AccountGroup() = default;

void AccountGroup::refresh_group_table() {
    groups = accounts_.groups();
    QTableWidget* table = ui_->tableWidget;
    table->setRowCount(static_cast<int>(groups.size()));
    for (int row = 0; row < static_cast<int>(groups.size()); ++row) {
        const GroupRecord& group = groups[row];
        table->setCellWidget(row, 0, centred_label(QString::number(group.id)));
        table->setCellWidget(row, 1, centred_label(group.name));
        table->setCellWidget(row, 2, get_account_group_toolbar(group.id));
    }
}

QWidget* AccountGroup::get_account_group_toolbar(qint64 id) {
    Toolbar toolbar;
    connect(toolbar.add(QStringLiteral("查看")), &QPushButton::clicked, this,
            guarded(this, QStringLiteral("查看账号"), [this, id] { action_detail(id); }));
    connect(toolbar.add(QStringLiteral("删除")), &QPushButton::clicked, this,
            guarded(this, QStringLiteral("删除分组"), [this, id] { action_delete(id); }));
    connect(toolbar.add(QStringLiteral("账号管理")), &QPushButton::clicked, this,
            guarded(this, QStringLiteral("账号管理"), [this, id] { account_manage(id); }));
    return toolbar.widget;
}

// The handler keeps its own copies of tag and account: the list that action_detail() passes them
// from is gone by the time the button is clicked.
QWidget* AccountGroup::get_account_toolbar(const QString& tag, const AccountRecord& account) {
    Toolbar toolbar;
    connect(toolbar.add(QStringLiteral("进入平台")), &QPushButton::clicked, this,
            guarded(this, QStringLiteral("进入平台"), [this, tag, account] { open_page(tag, account); }));
    return toolbar.widget;
}

void AccountGroup::action_create() {
    const QString name = ui_->lineEdit_group_name->text().trimmed();
    if (name.isEmpty()) return;
    accounts_.create_group(name);
    ui_->lineEdit_group_name->clear();
    refresh_group_table();
}

void AccountGroup::action_delete(qint64 id) {
    if (!msg_confirm_delete(this, QStringLiteral("删除操作会将该组下所有账号删除，确定？"),
                            QMessageBox::NoButton, QMessageBox::Information))
        return;
    accounts_.delete_group(id);
    refresh_group_table();
}

void AccountGroup::action_detail(qint64 id) {
    std::vector<std::pair<QString, AccountRecord>> listed;
    // Accounts whose tag the platform catalogue does not know are left out. The row count then
    // matches what is shown, and the find_platform() result below can be dereferenced without
    // another test.
    for (const auto& [tag, account] : accounts_.accounts(id))
        if (platforms::find_platform(tag)) listed.emplace_back(tag, account);

    QTableWidget* table = ui_->tableWidget_account;
    table->setRowCount(static_cast<int>(listed.size()));
    for (int row = 0; row < static_cast<int>(listed.size()); ++row) {
        const auto& [tag, account] = listed[row];
        table->setCellWidget(row, 0, centred_label(platforms::find_platform(tag)->display_name));
        table->setCellWidget(row, 1, centred_label(account.username));
        table->setCellWidget(row, 2, get_account_toolbar(tag, account));
    }
}

void AccountGroup::account_manage(qint64 id) {
    auto* dialog = new AccountSetting(accounts_, id);
    apply_style_sheet(dialog);
    // The window can live on the stack because exec() returns only once it is closed.
    AccountSettingWindow window(dialog, this);
    window.exec();
}

void AccountGroup::open_page(const QString& tag, const AccountRecord& account) {
    accounts_.open_platform(tag, account);
}

}  // namespace widgets
