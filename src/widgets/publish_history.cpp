/*
 * Shows the publish ledger as a filterable table and acts on its records. The widgets hold the
 * filter: filter() reads them, query() passes the result to the model, and the count and the
 * export then follow the model. The table stays empty until onShow() or query() is called. Button
 * work runs through guarded(), so an exception ends in a warning box, and the actions on a record
 * start from selected_record().
 */
#include "publish_history.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QSaveFile>

#include "core/csv_table.h"
#include "desktop.h"
#include "factories.h"
#include "guarded_handler.h"
#include "ledger_table_model.h"
#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"
#include "read_qss.h"
#include "retry_failed_dialog.h"
#include "ui_PublishHistory.h"

namespace widgets {

namespace {

const QString kAll = QStringLiteral("全部");

// Midnight in local time, the same zone in which the table shows its times.
qint64 start_of(const QDate& day) {
    return day.startOfDay().toSecsSinceEpoch();
}

}  // namespace

PublishHistory::PublishHistory(platforms::PublishingService& service, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui_PublishHistory>()),
      service_(service),
      model_(new LedgerTableModel(service, this)) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("发布记录"));
    ui_->dateEdit_to->setDate(QDate::currentDate());
    // The page starts out with the past year.
    ui_->dateEdit_from->setDate(QDate::currentDate().addYears(-1));
    fill_fixed_choices();
    QTableView* table = ui_->tableView_records;
    table->setModel(model_);
    // Rows of one height, so the view never measures a hundred thousand rows.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {140, 90, 80, 110, 260, 60};
    // Only six of the seven columns get a width, since the last one, the reason, stretches over
    // the rest.
    for (int column = 0; column < 6; ++column) table->setColumnWidth(column, widths[column]);
    connect(ui_->pushButton_query, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("查询发布记录"), [this] { query(); }));
    // Enter in the title field clicks the button, so it takes the same guarded path.
    connect(ui_->lineEdit_title, &QLineEdit::returnPressed, ui_->pushButton_query, &QPushButton::click);
    connect(ui_->pushButton_export, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("导出发布记录"), [this] { export_csv(); }));
    connect(ui_->pushButton_evidence, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("查看截图"), [this] { open_evidence(); }));
    connect(table, &QTableView::doubleClicked, this,
            guarded(this, QStringLiteral("查看截图"), [this] { open_evidence(); }));
    connect(ui_->pushButton_retry, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("重发失败项"), [this] { retry_failed(); }));
}

PublishHistory::~PublishHistory() = default;

void PublishHistory::fill_fixed_choices() {
    // This entry carries no item data, which is how filter() tells it from a real choice.
    ui_->comboBox_platform->addItem(kAll);
    for (const platforms::PlatformInfo& platform : platforms::platform_catalogue())
        if (platform.is_publish_target())
            ui_->comboBox_platform->addItem(platform.display_name, platform.tag);
    ui_->comboBox_state->addItem(kAll);
    for (LedgerState state : ledger_states())
        ui_->comboBox_state->addItem(ledger_state_name(state), static_cast<int>(state));
}

void PublishHistory::reload_groups() {
    // Must be read before clear(), which drops the current choice.
    const QVariant chosen = ui_->comboBox_group->currentData();
    ui_->comboBox_group->clear();
    ui_->comboBox_group->addItem(kAll);
    for (const LedgerGroup& group : service_.record_groups())
        ui_->comboBox_group->addItem(group.name, group.gid);
    // Looks the group up by its gid, as its position may have changed; one that is gone gives -1
    // and falls back to the first entry, "全部".
    const int again = ui_->comboBox_group->findData(chosen);
    ui_->comboBox_group->setCurrentIndex(again < 0 ? 0 : again);
}

void PublishHistory::onShow() {
    reload_groups();
    query();
}

LedgerFilter PublishHistory::filter() const {
    LedgerFilter filter;
    filter.from = start_of(ui_->dateEdit_from->date());
    // Takes the midnight after the chosen day, so that day lies wholly before the bound: the 3rd
    // gives the start of the 4th.
    filter.to = start_of(ui_->dateEdit_to->date().addDays(1));
    // Without item data the gid, and likewise the state below, keeps the default of LedgerFilter,
    // while the platform tag becomes an empty string.
    if (const QVariant gid = ui_->comboBox_group->currentData(); gid.isValid()) filter.gid = gid.toLongLong();
    filter.platform_tag = ui_->comboBox_platform->currentData().toString();
    if (const QVariant state = ui_->comboBox_state->currentData(); state.isValid())
        filter.state = static_cast<LedgerState>(state.toInt());
    filter.title_contains = ui_->lineEdit_title->text().trimmed();
    return filter;
}

void PublishHistory::query() {
    model_->set_filter(filter());
    ui_->label_count->setText(QStringLiteral("共%1条记录").arg(model_->rowCount()));
}

bool PublishHistory::export_csv_to(const QString& path) const {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // export leaves an existing file untouched. commit() also returns false when an earlier write
    // failed, which is why write() is not checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(core::csv_table(LedgerTableModel::headings(), model_->shown_rows()));
    return file.commit();
}

void PublishHistory::export_csv() {
    if (model_->rowCount() == 0) {
        msg_warning(this, QStringLiteral("没有可导出的记录"));
        return;
    }
    const QString suggested = service_.data_folder() + QStringLiteral("/发布记录-") +
                              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                              QStringLiteral(".csv");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出发布记录"), suggested,
                                                      QStringLiteral("CSV 文件 (*.csv)"));
    // An empty path means the file dialog was cancelled, so nothing is reported.
    if (path.isEmpty()) return;
    if (!export_csv_to(path)) {
        msg_warning(this, QStringLiteral("无法写入文件：") + path);
        return;
    }
    msg_success(this, QStringLiteral("已导出%1条记录").arg(model_->rowCount()));
}

std::optional<LedgerRow> PublishHistory::selected_record() {
    // selectedRows() counts only rows selected across all columns; when there are several, the
    // first in the list is used.
    const QModelIndexList rows = ui_->tableView_records->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        msg_warning(this, QStringLiteral("请先选择一条记录"));
        return std::nullopt;
    }
    // Returns a copy, because the model's reference may end when blocks are dropped or the filter
    // is read again.
    return model_->record(rows.front().row());
}

void PublishHistory::open_evidence() {
    const std::optional<LedgerRow> record = selected_record();
    if (!record) return;
    if (record->evidence.isEmpty()) {
        msg_warning(this, QStringLiteral("这条记录没有失败截图"));
        return;
    }
    // The ledger keeps the path even when the picture itself has been deleted.
    if (!QFile::exists(record->evidence)) {
        msg_warning(this, QStringLiteral("截图已不存在（失败截图只保留十天）"));
        return;
    }
    open_with_default_app(record->evidence);
}

void PublishHistory::retry_failed() {
    const std::optional<LedgerRow> record = selected_record();
    if (!record) return;
    RetryFailedDialog dialog(service_, record->run_id, this);
    // The dialog has read the run's records in its constructor, so this is known before it is
    // shown.
    if (!dialog.has_choices()) {
        msg_warning(this, QStringLiteral("这次发布没有失败项"));
        return;
    }
    // Throws when the sheet cannot be read; the guarded slot then warns and the dialog does not
    // open.
    apply_style_sheet(&dialog);
    // An accepted dialog has queued retries, so the table is read again to show the ledger as it
    // now stands.
    if (dialog.exec() == QDialog::Accepted) query();
}

}  // namespace widgets
