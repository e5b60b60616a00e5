/*
 * Runs the page where a list of videos gets its options and is sent off for processing. The list
 * is a model owned by the service, so it is shared by this table, the per-row edit dialog and the
 * batch. Each option widget writes its one field into every row as soon as it changes, while the
 * edit dialog writes to a single row. action_start then needs only the ticked row numbers and the
 * watermark, header and tailer settings, which belong to the batch and not to a row.
 */
#include "video_handle_dialog.h"

#include <QFileDialog>
#include <QHeaderView>

#include "core/console.h"
#include "desktop.h"
#include "elided_path.h"
#include "factories.h"
#include "guarded_handler.h"
#include "music_choices.h"
#include "option_spin_ranges.h"
#include "progress_bar_delegate.h"
#include "read_qss.h"
#include "ui_VideoHandle.h"
#include "video/option_error.h"
#include "video/processing_rows.h"
#include "video/processing_service.h"
#include "video_edit_dialog.h"

namespace widgets {

namespace {

constexpr int kProgressBarWidth = 78;

}  // namespace

VideoHandleDialog::VideoHandleDialog(video::ProcessingService& service, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui_VideoHandle>()), service_(service), rows_(service.rows()) {
    ui_->setupUi(this);
    apply_option_ranges(*ui_);
    initUI();
}

VideoHandleDialog::~VideoHandleDialog() = default;

void VideoHandleDialog::initUI() {
    QTableView* table = ui_->tableWidget;
    // The model is set before modelReset is connected below. Slots run in the order they were
    // connected, so the table finishes its own reset, which drops the old cell widgets, before
    // show_rows puts in new ones.
    table->setModel(&rows_);
    table->setItemDelegateForColumn(
        video::ProcessingRows::kProgressColumn,
        new ProgressBarDelegate(table, video::ProcessingRows::kPercentRole, kProgressBarWidth));
    // The columns fit what they hold and the title takes the rest, at any window size.
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(video::ProcessingRows::kTitleColumn, QHeaderView::Stretch);
    connect(&rows_, &QAbstractItemModel::modelReset, this, &VideoHandleDialog::show_rows);
    // The service's list can already hold rows when this page is built. No reset signal comes for
    // those, so their buttons are made here.
    if (rows_.rowCount() > 0) show_rows();
    ElidedPath::show(ui_->lineEdit_save_dir, service_.output_dir());
    fill_music_choices(ui_->comboBox_bgm, service_.music_choices(), QVariant());
    connect(ui_->pushButton_import_local, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("导入视频"), [this] { local_video_import(); }));
    connect(ui_->checkBox_all, &QCheckBox::clicked, this, &VideoHandleDialog::check_all);
    connect(ui_->action_button, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("开始转码"), [this] { action_start(); }));
    connect(ui_->bgm_openfile_button, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("试听音乐"), [this] { play_music(); }));
    // Playback is in two steps: play_music only asks the service for the track, and the file is
    // opened when music_ready reports it.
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
    // Connected last, after the music list is filled. Filling a combo box changes its current
    // index, and with the handler already in place that would overwrite the music of every row in
    // the list.
    init_option_event();
}

// Each handler sets one field and leaves the others, so moving one widget keeps what the edit
// dialog stored in a row's other options. The same field, though, is overwritten in every row,
// ticked or not.
void VideoHandleDialog::init_option_event() {
    using video::ProcessingRecord;
    connect(ui_->video_start_editor, &QSpinBox::valueChanged, this, [this](int value) {
        refresh_table_column([value](ProcessingRecord& record) { record.options.remove_start = value; });
    });
    connect(ui_->video_end_editor, &QSpinBox::valueChanged, this, [this](int value) {
        refresh_table_column([value](ProcessingRecord& record) { record.options.remove_end = value; });
    });
    connect(ui_->checkBox_mirrorx, &QCheckBox::stateChanged, this, [this](int state) {
        // The signal carries a check state and not a bool, so it is compared with Qt::Checked; a
        // partly checked state would count as off.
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
    // A cancelled file dialog returns an empty list. It must not go on to import_videos, which
    // would replace the current list.
    if (!paths.isEmpty()) import_videos(paths);
}

void VideoHandleDialog::import_videos(const QStringList& paths) {
    service_.import_files(paths);
}

void VideoHandleDialog::choose_file(QLineEdit* target, const QString& title, const QString& filter) {
    const QString path = QFileDialog::getOpenFileName(this, title, service_.data_dir(), filter);
    // After a cancel the path is empty and the field keeps its earlier value.
    if (!path.isEmpty()) target->setText(path);
}

void VideoHandleDialog::refresh_table_column(const std::function<void(video::ProcessingRecord&)>& set) {
    rows_.change_all(set);
}

void VideoHandleDialog::refresh_bgm_column() {
    const QVariant id = ui_->comboBox_bgm->currentData();
    const QString name = ui_->comboBox_bgm->currentText();
    refresh_table_column([&](video::ProcessingRecord& record) {
        // An entry without an id gives a missing music_id, which is kept apart from any number, 0
        // included. The edit dialog works differently and stores whatever number its entry
        // converts to.
        record.options.music_id = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
        record.music_name = name;
    });
}

// Runs after each reset of the model, because the edit buttons belong to the view and do not
// survive one. Each button remembers its row number, which is right as long as the list is not
// replaced; a replacement comes with a reset and so with new buttons.
void VideoHandleDialog::show_rows() {
    QTableView* table = ui_->tableWidget;
    table->setStyleSheet(QStringLiteral("background:#fafafa"));
    for (int row = 0; row < rows_.rowCount(); ++row)
        table->setIndexWidget(rows_.index(row, video::ProcessingRows::kEditColumn),
                              link_button_cell(this, QStringLiteral("编辑"), QStringLiteral("编辑视频"),
                                               [this, row] { video_edit(row); }));
}

void VideoHandleDialog::check_all() {
    // The box sets all rows to its own state and does not flip them one by one, so rows ticked by
    // hand end up the same as the rest.
    rows_.set_all_checked(ui_->checkBox_all->isChecked());
}

void VideoHandleDialog::video_edit(int row) {
    // The dialog gets the shared model and a row number, so saving changes the list directly and
    // nothing has to be copied back here.
    VideoEditDialog dialog(rows_, row, service_, this);
    apply_style_sheet(&dialog);
    dialog.exec();
}

void VideoHandleDialog::play_music() {
    const QVariant id = ui_->comboBox_bgm->currentData();
    // An entry without an id has no track to play, so the click does nothing.
    if (id.isValid()) service_.preview_music(id.toLongLong());
}

void VideoHandleDialog::action_start() {
    const std::vector<int> rows = rows_.checked_rows();
    if (rows.empty()) {
        msg_warning(this, QStringLiteral("请选择要处理的视频"));
        return;
    }
    video::BatchOptions values;
    values.watermark_filepath = ui_->watermark_filepath_editor->text();
    // With no position button checked, the position keeps the default that BatchOptions gives it.
    if (ui_->watermark_leftbottom->isChecked()) values.watermark_position = QStringLiteral("left_bottom");
    if (ui_->watermark_righttop->isChecked()) values.watermark_position = QStringLiteral("right_top");
    if (ui_->watermark_rightbottom->isChecked()) values.watermark_position = QStringLiteral("right_bottom");
    values.header_filepath = ui_->header_filepath->text();
    values.tailer_filepath = ui_->tailer_filepath->text();
    // A refused option is an expected outcome: its message is shown and the method returns before
    // the start line is printed. Other exceptions pass through to the caller.
    try {
        service_.start_batch(rows, values);
    } catch (const video::OptionError& refused) {
        msg_warning(this, QString::fromUtf8(refused.what()));
        return;
    }
    print_console(QStringLiteral("开始转码任务。。。"));
}

}  // namespace widgets
