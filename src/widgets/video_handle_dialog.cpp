#include "video_handle_dialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QProgressBar>
#include <QTableWidgetItem>

#include "core/console.h"
#include "desktop.h"
#include "elided_path.h"
#include "factories.h"
#include "gather/gather_site.h"
#include "guarded_handler.h"
#include "music_choices.h"
#include "option_spin_ranges.h"
#include "read_qss.h"
#include "ui_VideoHandle.h"
#include "video/option_error.h"
#include "video/processing_service.h"
#include "video_edit_dialog.h"

namespace widgets {

namespace {

constexpr int kTitleColumn = 1;
constexpr int kProgressColumn = 2;

QString yes_no(bool value) {
    return value ? QStringLiteral("是") : QStringLiteral("否");
}

QTableWidgetItem* option_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::NoItemFlags);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

VideoHandleDialog::VideoHandleDialog(video::ProcessingService& service, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui_VideoHandle>()), service_(service) {
    ui_->setupUi(this);
    apply_option_ranges(*ui_);
    initUI();
}

VideoHandleDialog::~VideoHandleDialog() = default;

void VideoHandleDialog::initUI() {
    // The columns fit what they hold and the title takes the rest, at any window size.
    QHeaderView* header = ui_->tableWidget->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
    ElidedPath::show(ui_->lineEdit_save_dir, service_.output_dir());
    fill_music_choices(ui_->comboBox_bgm, service_.music_choices(), QVariant());
    connect(ui_->pushButton_import_local, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("导入视频"), [this] { local_video_import(); }));
    connect(ui_->checkBox_all, &QCheckBox::clicked, this, &VideoHandleDialog::check_all);
    connect(ui_->action_button, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("开始转码"), [this] { action_start(); }));
    connect(ui_->bgm_openfile_button, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("试听音乐"), [this] { play_music(); }));
    connect(&service_, &video::ProcessingService::music_ready, this, &open_with_default_app);
    connect(ui_->header_choose_btn, &QPushButton::clicked, this, [this] {
        choose_file(ui_->header_filepath, QStringLiteral("请选择片头视频"),
                    QStringLiteral("Video Files (*.mp4)"));
    });
    connect(ui_->tailer_choose_btn, &QPushButton::clicked, this, [this] {
        choose_file(ui_->tailer_filepath, QStringLiteral("请选择片尾视频"),
                    QStringLiteral("Video Files (*.mp4)"));
    });
    connect(ui_->watermark_openfile_button, &QPushButton::clicked, this, [this] {
        choose_file(ui_->watermark_filepath_editor, QStringLiteral("请选择水印图片"),
                    QStringLiteral("Image Files (*.png *.jpg *.jpeg)"));
    });
    connect(&progress_ticker_, &QTimer::timeout, this, &VideoHandleDialog::refresh_progress);
    init_option_event();
}

void VideoHandleDialog::init_option_event() {
    using video::ProcessingRecord;
    connect(ui_->video_start_editor, &QSpinBox::valueChanged, this, [this](int value) {
        refresh_table_column([value](ProcessingRecord& record) { record.options.remove_start = value; });
    });
    connect(ui_->video_end_editor, &QSpinBox::valueChanged, this, [this](int value) {
        refresh_table_column([value](ProcessingRecord& record) { record.options.remove_end = value; });
    });
    connect(ui_->checkBox_mirrorx, &QCheckBox::stateChanged, this, [this](int state) {
        refresh_table_column(
            [state](ProcessingRecord& record) { record.options.mirrorx = state == Qt::Checked; });
    });
    connect(ui_->checkBox_blackwhite, &QCheckBox::stateChanged, this, [this](int state) {
        refresh_table_column(
            [state](ProcessingRecord& record) { record.options.black = state == Qt::Checked; });
    });
    connect(ui_->colorx_editor, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        refresh_table_column([value](ProcessingRecord& record) { record.options.light = value; });
    });
    connect(ui_->speedx_editor, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        refresh_table_column([value](ProcessingRecord& record) { record.options.speed = value; });
    });
    connect(ui_->comboBox_bgm, &QComboBox::currentIndexChanged, this, &VideoHandleDialog::refresh_bgm_column);
}

void VideoHandleDialog::local_video_import() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QStringLiteral("请选择导入视频"), QStringLiteral("./"), QStringLiteral("Video Files (*.mp4)"));
    if (!paths.isEmpty()) import_videos(paths);
}

void VideoHandleDialog::import_videos(const QStringList& paths) {
    // The old rows' ticks must not be copied onto the new list.
    ui_->tableWidget->setRowCount(0);
    records_ = video::ProcessingService::import_files(paths);
    refresh_table();
}

void VideoHandleDialog::choose_file(QLineEdit* target, const QString& title, const QString& filter) {
    const QString path = QFileDialog::getOpenFileName(this, title, service_.data_dir(), filter);
    if (!path.isEmpty()) target->setText(path);
}

void VideoHandleDialog::refresh_table_column(const std::function<void(video::ProcessingRecord&)>& set) {
    if (records_.empty()) return;
    for (video::ProcessingRecord& record : records_) set(record);
    refresh_table();
}

void VideoHandleDialog::refresh_bgm_column() {
    const QVariant id = ui_->comboBox_bgm->currentData();
    const QString name = ui_->comboBox_bgm->currentText();
    refresh_table_column([&](video::ProcessingRecord& record) {
        record.options.music_id = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
        record.music_name = name;
    });
}

QString VideoHandleDialog::row_key(const video::ProcessingRecord& record) {
    return gather::source_mark(record.source) + QString::number(record.third_id);
}

void VideoHandleDialog::show_progress(QProgressBar* bar, const video::RowProgress& progress) {
    bar->setValue(progress.process_num.load());
    const bool failed = progress.state.load() == video::RunState::failed;
    bar->setFormat(failed ? QStringLiteral("失败") : QStringLiteral("%p%"));
}

void VideoHandleDialog::refresh_table() {
    QTableWidget* table = ui_->tableWidget;
    for (int row = 0; row < table->rowCount() && row < int(records_.size()); ++row)
        if (QTableWidgetItem* check = table->item(row, 0))
            records_[row].checked = check->checkState() == Qt::Checked;
    table->setStyleSheet(QStringLiteral("background:#fafafa"));
    table->setRowCount(int(records_.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        const video::ProcessingRecord& record = records_[row];
        auto* check = new QTableWidgetItem;
        check->setCheckState(record.checked ? Qt::Checked : Qt::Unchecked);
        check->setToolTip(row_key(record));
        table->setItem(row, 0, check);
        table->setItem(row, kTitleColumn, new QTableWidgetItem(record.title));
        auto* bar = new QProgressBar;
        bar->setFixedWidth(78);
        bar->setAlignment(Qt::AlignCenter);
        show_progress(bar, *record.progress);
        table->setCellWidget(row, kProgressColumn, bar);
        const video::VideoOptions& options = record.options;
        const QString cells[] = {QString::number(options.remove_start),
                                 QString::number(options.remove_end),
                                 yes_no(options.mirrorx),
                                 yes_no(options.black),
                                 QString::number(options.light, 'f', 1),
                                 QString::number(options.speed, 'f', 1),
                                 record.music_name};
        for (int i = 0; i < int(std::size(cells)); ++i) table->setItem(row, 3 + i, option_item(cells[i]));
        table->setCellWidget(row, 10,
                             link_button_cell(this, QStringLiteral("编辑"), QStringLiteral("编辑视频"),
                                              [this, row] { video_edit(row); }));
    }
}

void VideoHandleDialog::check_all() {
    if (records_.empty()) return;
    const bool checked = ui_->checkBox_all->isChecked();
    QTableWidget* table = ui_->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        table->item(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        records_[row].checked = checked;
    }
}

void VideoHandleDialog::video_edit(int row) {
    VideoEditDialog dialog(records_.at(row), service_, this);
    apply_style_sheet(&dialog);
    dialog.exec();
    refresh_table();
}

void VideoHandleDialog::play_music() {
    const QVariant id = ui_->comboBox_bgm->currentData();
    if (id.isValid()) service_.preview_music(id.toLongLong());
}

void VideoHandleDialog::action_start() {
    QTableWidget* table = ui_->tableWidget;
    QStringList keys;
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->checkState() == Qt::Checked) keys << table->item(row, 0)->toolTip();
    if (keys.isEmpty()) {
        msg_warning(this, QStringLiteral("请选择要处理的视频"));
        return;
    }
    video::BatchOptions values;
    values.watermark_filepath = ui_->watermark_filepath_editor->text();
    if (ui_->watermark_leftbottom->isChecked()) values.watermark_position = QStringLiteral("left_bottom");
    if (ui_->watermark_righttop->isChecked()) values.watermark_position = QStringLiteral("right_top");
    if (ui_->watermark_rightbottom->isChecked()) values.watermark_position = QStringLiteral("right_bottom");
    values.header_filepath = ui_->header_filepath->text();
    values.tailer_filepath = ui_->tailer_filepath->text();

    std::vector<video::ProcessingRecord*> rows;
    for (const QString& key : keys)
        for (video::ProcessingRecord& record : records_)
            if (row_key(record) == key) rows.push_back(&record);
    try {
        service_.start_batch(rows, values);
    } catch (const video::OptionError& refused) {
        msg_warning(this, QString::fromUtf8(refused.what()));
        return;
    }
    if (!progress_ticker_.isActive()) progress_ticker_.start(1000);
    refresh_progress();
    print_console(QStringLiteral("开始转码任务。。。"));
}

void VideoHandleDialog::refresh_progress() {
    QTableWidget* table = ui_->tableWidget;
    for (int row = 0; row < table->rowCount() && row < int(records_.size()); ++row)
        if (auto* bar = qobject_cast<QProgressBar*>(table->cellWidget(row, kProgressColumn)))
            show_progress(bar, *records_[row].progress);
}

}  // namespace widgets
