/*
 * Reads links from two forms, hands them to the download service and shows what the service
 * reports back. Pasted links become tasks at once and are appended to the task table. An author
 * search instead fills the result table through refresh_video_data, and the rows ticked there
 * become tasks in a second step. Both ways record each task id in task_rows_, which is how
 * show_task finds the cell to update when a task changes state.
 */
#include "down_load.h"

#include <QTableWidgetItem>

#include "core/console.h"
#include "desktop.h"
#include "elided_path.h"
#include "factories.h"
#include "gather/download_service.h"
#include "gather/gather_site.h"
#include "gather/link_lines.h"
#include "guarded_handler.h"
#include "ui_DownLoad.h"

namespace widgets {

namespace {

const QString kLinkRequired = QStringLiteral("视频链接必填，且必须是http://或https://开头");
const QString kLinkUnknown = QStringLiteral("请输入正确的链接");
const QString kNothingTicked = QStringLiteral("请选择要下载的视频");

constexpr int kLinkStateColumn = 2;
constexpr int kRowStateColumn = 2;

// A negative percent means the progress is unknown: while downloading, -1 gives the bare word and
// 42 gives "下载中 42%". The other states ignore percent.
QString state_text(gather::TaskState state, int percent) {
    switch (state) {
        case gather::TaskState::Queued:
            return QStringLiteral("等待中");
        case gather::TaskState::Downloading:
            return percent < 0 ? QStringLiteral("下载中") : QStringLiteral("下载中 %1%").arg(percent);
        case gather::TaskState::Done:
            return QStringLiteral("已完成");
        case gather::TaskState::Failed:
            return QStringLiteral("失败");
        case gather::TaskState::Skipped:
            return QStringLiteral("已跳过（重复链接）");
    }
    return {};
}

void set_state_cell(QTableWidget* table, int row, int column, gather::TaskState state, int percent) {
    auto* cell = new QTableWidgetItem(state_text(state, percent));
    // A failed row must stand out among fifty.
    if (state == gather::TaskState::Failed) cell->setForeground(Qt::red);
    // The table owns its items and deletes the one replaced here, so a pointer to a state cell
    // must not be kept across updates.
    table->setItem(row, column, cell);
}

}  // namespace

DownLoad::DownLoad(gather::DownloadService& service, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui_DownLoad>()), service_(service) {
    ui_->setupUi(this);
    initData();
    connect(&service_, &gather::DownloadService::task_changed, this, &DownLoad::show_task);
    connect(&service_, &gather::DownloadService::video_data, this, &DownLoad::refresh_video_data);
}

DownLoad::~DownLoad() = default;

void DownLoad::initData() {
    ui_->textEdit_url->setLineWrapMode(QTextEdit::NoWrap);
    ui_->textEdit_url_2->setLineWrapMode(QTextEdit::NoWrap);
    ElidedPath::show(ui_->lineedit_video_filepath, service_.folder());

    connect(ui_->button_open_video_filepath, &QPushButton::clicked, this, &DownLoad::choose_video_filepath);
    connect(ui_->button_action, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("下载视频"), [this] { download_bylink(); }));
    connect(ui_->button_search_byuser, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("搜索作者视频"), [this] { search_by_user(); }));
    connect(ui_->checkBox_all, &QCheckBox::clicked, this, &DownLoad::check_all);
    connect(ui_->button_search_byuser_download, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("下载选中视频"), [this] { search_by_user_download(); }));
    for (QPushButton* button :
         {ui_->button_action, ui_->button_search_byuser, ui_->button_search_byuser_download})
        button->setProperty("class", QStringLiteral("primary"));

    for (int page = 1; page <= 10; ++page)
        ui_->comboBox_page->addItem(QStringLiteral("采集%1页").arg(page), page);
    // The item's data, not its label, reaches the service: "采集3页" passes 3 and this entry passes
    // 100.
    ui_->comboBox_page->addItem(QStringLiteral("采集所有"), 100);
    ui_->comboBox_page->setCurrentIndex(0);

    ui_->tableWidget_task->setColumnWidth(0, 760);
    ui_->tableWidget_task->setColumnWidth(1, 90);
}

void DownLoad::choose_video_filepath() {
    open_with_default_app(service_.folder());
}

void DownLoad::search_by_user() {
    const QStringList links = gather::author_links(ui_->textEdit_url_2->toPlainText());
    if (links.isEmpty()) {
        msg_warning(this, kLinkRequired);
        return;
    }
    // Two different failures are told apart: no link in the text at all, above, and links of which
    // none is an author page the service can search, below.
    const QStringList kept = gather::author_site_links(links);
    if (kept.isEmpty()) {
        msg_warning(this, kLinkUnknown);
        return;
    }
    service_.search_authors(kept, ui_->comboBox_page->currentData().toInt());
}

void DownLoad::refresh_video_data(const gather::VideoMap& result) {
    result_ = result;
    has_result_ = true;
    // States of tasks queued from the old rows have nowhere to go now.
    std::erase_if(task_rows_, [this](const auto& entry) { return entry.second.table == ui_->tableWidget; });
    QTableWidget* table = ui_->tableWidget;
    // Changing the row count alone would keep the items of surviving rows, and with them the old
    // states in the third column.
    table->clearContents();
    table->setRowCount(static_cast<int>(result_.size()));
    table->setColumnWidth(0, 30);
    table->setColumnWidth(1, 500);
    int row = 0;
    // Row n shows video n of result_. The download step relies on this match, so the table must
    // not be sorted or filtered on its own.
    for (const gather::GatheredVideo& video : result_.videos()) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(video.checked ? Qt::Checked : Qt::Unchecked);
        check->setToolTip(gather::source_mark(video.source) + video.third_id);
        table->setItem(row, 0, check);
        table->setItem(row, 1, new QTableWidgetItem(video.title));
        ++row;
    }
    // setChecked does not emit clicked, the signal that leads to check_all, so the call below is
    // made by hand. It leaves every row ticked, whatever checked value the video came with.
    ui_->checkBox_all->setChecked(true);
    check_all();
}

// Writes the state of the box to the cells and to result_ alike. A single row ticked by hand
// changes only its cell, so the cells are the ones to read for the user's choice. Before the first
// result there is nothing to tick.
void DownLoad::check_all() {
    if (!has_result_) return;
    const bool checked = ui_->checkBox_all->isChecked();
    for (int row = 0; row < ui_->tableWidget->rowCount(); ++row)
        ui_->tableWidget->item(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    for (gather::GatheredVideo& video : result_.videos()) video.checked = checked;
}

void DownLoad::search_by_user_download() {
    QTableWidget* table = ui_->tableWidget;
    // rows and pages grow together, so index i means the same video in both. With rows 0 and 2
    // ticked, rows is {0, 2} and the second task reports to table row 2.
    std::vector<int> rows;
    QStringList pages;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->checkState() != Qt::Checked) continue;
        rows.push_back(row);
        pages << result_.videos()[static_cast<std::size_t>(row)].source_url;
    }
    if (rows.empty()) {
        msg_warning(this, kNothingTicked);
        return;
    }
    const std::vector<int> tasks = service_.download_pages(pages);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        // The service's ids are taken to be in the order of the pages passed in; -1 is passed
        // because no progress is known yet.
        task_rows_[tasks[i]] = {table, rows[i], kRowStateColumn};
        set_state_cell(table, rows[i], kRowStateColumn, gather::TaskState::Queued, -1);
    }
}

void DownLoad::download_bylink() {
    const QStringList links = gather::video_links(ui_->textEdit_url->toPlainText());
    if (links.isEmpty()) {
        msg_warning(this, kLinkRequired);
        return;
    }
    const gather::LinkBatch batch = gather::classify_links(links);
    if (batch.empty()) {
        // A reason given for refused links is more telling than the general text, so it is
        // preferred when there is one.
        msg_warning(this, batch.refused.isEmpty() ? kLinkUnknown : batch.refused);
        return;
    }
    // Some links were accepted, so the refusal of the others goes to the console and does not stop
    // the batch.
    if (!batch.refused.isEmpty()) print_console(batch.refused);
    // ways must follow the order of shown, first the hls links and then the site links. Two hls
    // links and one site link give "m3u8", "m3u8" and the site's tag.
    QStringList ways;
    for (qsizetype i = 0; i < batch.hls.size(); ++i) ways << QStringLiteral("m3u8");
    for (const QString& link : batch.site) ways << gather::site_of_link(link)->tag;
    const QStringList shown = batch.hls + batch.site;

    const std::vector<int> tasks = service_.download_links(batch);
    QTableWidget* table = ui_->tableWidget_task;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        // New rows go to the end and earlier ones stay, so the row numbers already held in
        // task_rows_ remain right.
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(shown[static_cast<qsizetype>(i)]));
        table->setItem(row, 1, new QTableWidgetItem(ways[static_cast<qsizetype>(i)]));
        task_rows_[tasks[i]] = {table, row, kLinkStateColumn};
        set_state_cell(table, row, kLinkStateColumn, gather::TaskState::Queued, -1);
    }
    print_console(QStringLiteral("开始下载视频，请稍候。。。"));
}

void DownLoad::show_task(int task, gather::TaskState state, int percent) {
    const auto found = task_rows_.find(task);
    // Tasks started from an earlier search lose their entry when a new result replaces the table;
    // their later reports end here.
    if (found == task_rows_.end()) return;
    const TaskRow& place = found->second;
    set_state_cell(place.table, place.row, place.state_column, state, percent);
}

}  // namespace widgets
