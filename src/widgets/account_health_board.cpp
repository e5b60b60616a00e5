/*
 * Shows the login state of the accounts in a table that can be filtered and sorted. refresh()
 * copies the rows from the service into rows_ and relists the groups; fill_table() then derives
 * shown_ from rows_ by the two filters and the sort order. A change of filter or sorting therefore
 * needs only fill_table(), without asking the service again. Check and login buttons call the
 * service, whose rowChanged signal leads back to refresh().
 */
#include "account_health_board.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>
#include <algorithm>
#include <tuple>

#include "factories.h"
#include "guarded_handler.h"
#include "read_qss.h"
#include "ui_AccountHealthBoard.h"

namespace widgets {

namespace {

using platforms::HealthRow;

// Marks "no filter" in both combo boxes, so it must differ from every LoginState value and every
// group id.
constexpr int kAll = -1;
// Fills the state filter in this order; a state left out here could not be chosen there.
const LoginState kStates[] = {LoginState::Valid, LoginState::Expired, LoginState::NotLoggedIn,
                              LoginState::CheckFailed, LoginState::Unchecked};

// Logins to see to come first when sorting by state.
int trouble_rank(LoginState state) {
    // There is no default branch, so a compiler that warns about switches over enums can point out
    // a newly added state.
    switch (state) {
        case LoginState::Expired:
            return 0;
        case LoginState::NotLoggedIn:
            return 1;
        case LoginState::CheckFailed:
            return 2;
        case LoginState::Unchecked:
            return 3;
        case LoginState::Valid:
            break;
    }
    return 4;
}

QString state_colour(LoginState state) {
    switch (state) {
        case LoginState::Expired:
        case LoginState::NotLoggedIn:
            return QStringLiteral("#d00000");
        case LoginState::CheckFailed:
            return QStringLiteral("#c06000");
        case LoginState::Valid:
            return QStringLiteral("#008000");
        case LoginState::Unchecked:
            break;
    }
    return QStringLiteral("#606060");
}

// Must be a strict "less than", false for equal rows, because std::stable_sort relies on it.
bool comes_before(const HealthRow& a, const HealthRow& b, int column) {
    switch (column) {
        case AccountHealthBoard::Platform:
            return a.platform_name < b.platform_name;
        case AccountHealthBoard::User:
            return a.entry.account.username < b.entry.account.username;
        case AccountHealthBoard::State:
            return trouble_rank(a.state) < trouble_rank(b.state);
        case AccountHealthBoard::DaysLeft:
            // A row without a day count is compared as -1, so in ascending order it stands before
            // one with 0.5 days left.
            return a.days_left.value_or(-1) < b.days_left.value_or(-1);
        case AccountHealthBoard::LastCheck:
            return a.checked_at < b.checked_at;
        case AccountHealthBoard::LastPublish:
            return a.last_publish < b.last_publish;
        default:
            break;
    }
    // Used for the Group column. The group id breaks ties, so two groups with the same name do not
    // get their rows mixed.
    return std::tie(a.entry.group_name, a.entry.account.gid) <
           std::tie(b.entry.group_name, b.entry.account.gid);
}

QString days_text(const HealthRow& row) {
    return row.days_left ? QString::number(*row.days_left, 'f', 1) + QStringLiteral("天")
                         : QStringLiteral("—");
}

QString checked_text(const HealthRow& row) {
    // Zero stands for "not checked yet" and would otherwise be shown as a date in 1970.
    if (row.checked_at == 0) return QStringLiteral("—");
    return QDateTime::fromSecsSinceEpoch(row.checked_at).toString(QStringLiteral("MM-dd HH:mm"));
}

QTableWidgetItem* centred_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

AccountHealthBoard::AccountHealthBoard(platforms::LoginHealthService& service, QWidget* parent)
    : QWidget(parent), service_(service), ui_(std::make_unique<Ui_AccountHealthBoard>()) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("账号状态"));
    apply_style_sheet(this);
    // Indexed by column up to and including Actions, so a new column needs its width here, in
    // column order.
    const int widths[] = {140, 110, 160, 90, 90, 120, 190, 150};
    for (int column = 0; column <= Actions; ++column)
        ui_->tableWidget_health->setColumnWidth(column, widths[column]);
    // The filters are filled before they are connected below; the first item added changes the
    // current index and would otherwise already run fill_table().
    ui_->comboBox_state->addItem(QStringLiteral("全部状态"), kAll);
    for (LoginState state : kStates)
        ui_->comboBox_state->addItem(login_state_text(state), static_cast<int>(state));
    for (QComboBox* filter : {ui_->comboBox_state, ui_->comboBox_group})
        connect(filter, &QComboBox::currentIndexChanged, this,
                guarded(this, QStringLiteral("刷新账号状态"), [this] { fill_table(); }));
    connect(ui_->tableWidget_health->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &AccountHealthBoard::sort_by);
    connect(ui_->btn_check_all, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("检查全部"), [this] { service_.check(); }));
    connect(&service_, &platforms::LoginHealthService::rowChanged, this,
            guarded(this, QStringLiteral("刷新账号状态"), [this] { refresh(); }));
    show_daily_time();
    connect(ui_->checkBox_daily, &QCheckBox::toggled, this,
            guarded(this, QStringLiteral("每日检查"), [this] { apply_daily_time(); }));
    connect(ui_->timeEdit_daily, &QTimeEdit::timeChanged, this,
            guarded(this, QStringLiteral("每日检查"), [this] { apply_daily_time(); }));
    refresh();
}

AccountHealthBoard::~AccountHealthBoard() = default;

void AccountHealthBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt calls this override directly and not through a connection, so the handler is run by
    // run_handler() here where the connected ones use guarded().
    run_handler(this, QStringLiteral("刷新账号状态"), [this] { refresh(); });
}

void AccountHealthBoard::refresh() {
    // The order matters: the group filter is built from rows_, and the table is filtered by the
    // choice left in it.
    rows_ = service_.rows();
    fill_group_filter();
    fill_table();
}

void AccountHealthBoard::sort_by(int column) {
    if (column == Actions) return;
    // Compares with the previous column, so sort_column_ may only be set afterwards. Clicking
    // State twice gives ascending, then descending; a click on another column starts at ascending
    // again.
    order_ =
        column == sort_column_ && order_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sort_column_ = column;
    ui_->tableWidget_health->horizontalHeader()->setSortIndicatorShown(true);
    ui_->tableWidget_health->horizontalHeader()->setSortIndicator(column, order_);
    fill_table();
}

// The group choice keeps what was chosen while the groups are listed again.
void AccountHealthBoard::fill_group_filter() {
    QComboBox* groups = ui_->comboBox_group;
    const QVariant chosen = groups->currentData();
    // clear() and addItem() change the current index; without the blocker each such change would
    // refill the table from a half-built filter.
    const QSignalBlocker quiet(groups);
    groups->clear();
    // Stored as qint64 like the group ids, since passes_filters() reads either one back with
    // toLongLong().
    groups->addItem(QStringLiteral("全部分组"), qint64{kAll});
    for (const HealthRow& row : rows_)
        if (groups->findData(row.entry.account.gid) < 0)
            groups->addItem(row.entry.group_name, row.entry.account.gid);
    // findData() gives -1 when the chosen group no longer has a row, and max() turns that into
    // entry 0, all groups. The signals are blocked, so the caller has to refill the table.
    groups->setCurrentIndex(std::max(0, groups->findData(chosen)));
}

bool AccountHealthBoard::passes_filters(const HealthRow& row) const {
    const int state = ui_->comboBox_state->currentData().toInt();
    const qint64 gid = ui_->comboBox_group->currentData().toLongLong();
    return (state == kAll || state == static_cast<int>(row.state)) &&
           (gid == kAll || gid == row.entry.account.gid);
}

void AccountHealthBoard::fill_table() {
    shown_.clear();
    std::copy_if(rows_.begin(), rows_.end(), std::back_inserter(shown_),
                 [this](const HealthRow& row) { return passes_filters(row); });
    // Descending order swaps the arguments; negating the result would call equal rows "less" both
    // ways and break the sort's contract. Rows that tie keep the service's order in both
    // directions.
    std::stable_sort(shown_.begin(), shown_.end(), [this](const HealthRow& a, const HealthRow& b) {
        return order_ == Qt::AscendingOrder ? comes_before(a, b, sort_column_)
                                            : comes_before(b, a, sort_column_);
    });
    ui_->tableWidget_health->setRowCount(static_cast<int>(shown_.size()));
    for (int index = 0; index < static_cast<int>(shown_.size()); ++index) put_row(index, shown_[index]);
}

void AccountHealthBoard::put_row(int index, const HealthRow& row) {
    QTableWidget* table = ui_->tableWidget_health;
    // One text per column from Group up to Actions, in column order, because the loop below uses
    // the column number as the index.
    const QString texts[] = {row.entry.group_name,
                             row.platform_name,
                             row.entry.account.username,
                             row.busy ? QStringLiteral("检查中") : login_state_text(row.state),
                             days_text(row),
                             checked_text(row),
                             row.last_publish.isEmpty() ? QStringLiteral("—") : row.last_publish};
    for (int column = Group; column < Actions; ++column)
        table->setItem(index, column, centred_item(texts[column]));
    // Needs the item the loop has just set. A busy row shows 检查中 but keeps the colour of its last
    // known state.
    table->item(index, State)->setForeground(QColor(state_colour(row.state)));
    table->setCellWidget(index, Actions, actions_cell(row));
}

QWidget* AccountHealthBoard::actions_cell(const HealthRow& row) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(5, 2, 5, 2);
    // The handlers capture the account id and not the row index, because sorting and filtering
    // move accounts between rows.
    const qint64 id = row.entry.account.id;
    QPushButton* check = push_button(QStringLiteral("检查"), 0, 0, QStringLiteral("link"));
    check->setObjectName(QStringLiteral("btn_check"));
    check->setEnabled(!row.busy);
    connect(check, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("检查"), [this, id] { service_.check({id}); }));
    QPushButton* relogin = push_button(QStringLiteral("重新登录"), 0, 0, QStringLiteral("link"));
    relogin->setObjectName(QStringLiteral("btn_relogin"));
    relogin->setEnabled(!row.busy && row.can_relogin);
    if (!row.can_relogin) relogin->setToolTip(QStringLiteral("该平台发布时用保存的账号密码登录"));
    connect(relogin, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("重新登录"), [this, id] { service_.relogin(id); }));
    layout->addWidget(check);
    layout->addWidget(relogin);
    return cell;
}

void AccountHealthBoard::show_daily_time() {
    const std::optional<QTime> time = service_.daily_time();
    // Without the blockers, a connected setChecked(true) would run apply_daily_time() before
    // setTime() and store the time still in the control over the one just read.
    const QSignalBlocker quiet_box(ui_->checkBox_daily);
    const QSignalBlocker quiet_time(ui_->timeEdit_daily);
    ui_->checkBox_daily->setChecked(time.has_value());
    if (time) ui_->timeEdit_daily->setTime(*time);
}

void AccountHealthBoard::apply_daily_time() {
    // An unticked box stores no time at all, so changing the time while it is unticked does not
    // switch the daily check on.
    service_.set_daily_time(
        ui_->checkBox_daily->isChecked() ? std::optional<QTime>(ui_->timeEdit_daily->time()) : std::nullopt);
}

}  // namespace widgets
