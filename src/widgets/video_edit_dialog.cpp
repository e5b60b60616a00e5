/*
 * Edits the processing options of a single row, including a crop region drawn on a still frame.
 * The constructor copies the row's record and fills the widgets from it, then asks the service for
 * a frame, which arrives later in show_frame. Until then, or if the frame fails, view_ is null and
 * there is no region to read. save_event builds a new set of options from the copy and the
 * widgets, and writes it to the row in one change before closing.
 */
#include "video_edit_dialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include "components/graphics_pixmap_item.h"
#include "components/graphics_view.h"
#include "core/console.h"
#include "desktop.h"
#include "factories.h"
#include "guarded_handler.h"
#include "music_choices.h"
#include "option_spin_ranges.h"
#include "ui_VideoEditDialog.h"
#include "video/processing_rows.h"
#include "video/processing_service.h"

namespace widgets {

namespace {

QString crop_text(const video::CropRect& rect) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(rect.x).arg(rect.y).arg(rect.width).arg(rect.height);
}

}  // namespace

VideoEditDialog::VideoEditDialog(video::ProcessingRows& rows, int row, video::ProcessingService& service,
                                 QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui_VideoEditDialog>()),
      rows_(rows),
      row_(row),
      video_info_(rows.record(row)),
      service_(service) {
    ui_->setupUi(this);
    // The ranges come before initUi fills the boxes, since a spin box clamps a value to the range
    // it has when the value is set.
    apply_option_ranges(*ui_);
    initUi();
}

VideoEditDialog::~VideoEditDialog() = default;

void VideoEditDialog::initUi() {
    connect(ui_->btn_choose_zone, &QPushButton::clicked, this, &VideoEditDialog::choose_zone_event);
    connect(ui_->btn_save, &QPushButton::clicked, this, &VideoEditDialog::save_event);
    connect(ui_->bgm_openfile_button, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("试听音乐"), [this] { play_music(); }));
    connect(ui_->btn_play_video, &QPushButton::clicked, this, &VideoEditDialog::play_video);

    const video::VideoOptions& options = video_info_.options;
    ui_->video_start_editor->setValue(options.remove_start);
    ui_->video_end_editor->setValue(options.remove_end);
    ui_->checkBox_mirrorx->setChecked(options.mirrorx);
    ui_->checkBox_blackwhite->setChecked(options.black);
    ui_->colorx_editor->setValue(options.light);
    ui_->speedx_editor->setValue(options.speed);
    if (options.crop_rect) ui_->lineEdit_choose_zone->setText(crop_text(*options.crop_rect));
    fill_music_choices(ui_->comboBox_bgm, service_.music_choices(), qint64(0));
    // The track is matched by its shown name. When the list no longer has it, findText returns -1
    // and max turns that into 0, so the first entry is selected.
    ui_->comboBox_bgm->setCurrentIndex(std::max(0, ui_->comboBox_bgm->findText(video_info_.music_name)));
    initGraphicsView();
}

void VideoEditDialog::initGraphicsView() {
    ui_->btn_play_video->setEnabled(true);
    frame_note_ = new QLabel(QStringLiteral("正在读取视频画面……"), ui_->widget);
    frame_note_->setObjectName(QStringLiteral("label_frame_note"));
    frame_note_->setAlignment(Qt::AlignCenter);
    frame_note_->setWordWrap(true);
    frame_note_->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    auto* layout = new QGridLayout(ui_->widget);
    layout->addWidget(frame_note_);
    // The frame is taken by ffmpeg off this thread; the dialog is usable meanwhile.
    service_.capture_frame(video_info_.title, video_info_.filepath, this,
                           [this](const video::StillFrame& frame) { show_frame(frame); });
}

// On an error the note stays in place with the reason, and view_ remains null. Cropping is then
// not possible, but the other options do not depend on the frame.
void VideoEditDialog::show_frame(const video::StillFrame& frame) {
    if (!frame.error.isEmpty()) {
        frame_note_->setText(
            QStringLiteral("无法打开视频，不能选择裁剪区域：%1\n%2").arg(video_info_.filepath, frame.error));
        return;
    }
    // Kept for save_event, which checks the drawn region against the width of the frame.
    video_size_ = frame.size;
    view_ = new GraphicsView(frame.path, this);
    view_->setObjectName(QStringLiteral("graphicsView"));
    view_->setBackgroundBrush(QColor(79, 79, 79));
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // From here on the view itself switches the save button on and off through its signal.
    connect(view_, &GraphicsView::save_signal, ui_->btn_save, &QWidget::setEnabled);
    // Deleting the label also takes it out of the layout, which leaves the space to the view. The
    // pointer is cleared because the label is gone for good.
    delete frame_note_;
    frame_note_ = nullptr;
    ui_->widget->layout()->addWidget(view_);
    // The button is enabled only after view_ is set, as choose_zone_event uses the view without a
    // null check.
    ui_->btn_choose_zone->setEnabled(true);
    ui_->btn_save->setEnabled(true);
}

void VideoEditDialog::choose_zone_event() {
    GraphicsPixmapItem* item = view_->item();
    // Each click flips the cut mode, so the same button both starts and ends the drawing of a
    // region.
    item->set_cut_mode(!item->is_start_cut);
}

void VideoEditDialog::save_event() {
    // Starting from the row's own options keeps what no widget supplies: without a newly drawn
    // region, the earlier crop_rect stays.
    video::VideoOptions options = video_info_.options;
    if (const std::optional<QRect> region = view_ ? view_->item()->region() : std::nullopt) {
        // The left edge may lie at most at half the frame's width. For a frame 1920 wide, x = 960
        // is taken and x = 961 is refused. A refused region leaves the earlier crop_rect in force,
        // while the other options are still saved.
        if (region->x() > video_size_.width() / 2.0) {
            msg_warning(this, QStringLiteral("裁剪坐标范围错误"));
        } else {
            options.crop_rect = video::CropRect{region->x(), region->y(), region->width(), region->height()};
            ui_->lineEdit_choose_zone->setText(crop_text(*options.crop_rect));
        }
    }
    options.remove_start = ui_->video_start_editor->value();
    options.remove_end = ui_->video_end_editor->value();
    options.mirrorx = ui_->checkBox_mirrorx->isChecked();
    options.black = ui_->checkBox_blackwhite->isChecked();
    options.light = ui_->colorx_editor->value();
    options.speed = ui_->speedx_editor->value();
    options.music_id = ui_->comboBox_bgm->currentData().toLongLong();
    const QString music_name = ui_->comboBox_bgm->currentText();
    // Options and music name go in by one change, because the record holds the track twice, as an
    // id and as the name by which this dialog finds it again.
    rows_.change(row_, [&](video::ProcessingRecord& record) {
        record.options = options;
        record.music_name = music_name;
    });
    close();
}

void VideoEditDialog::play_music() {
    service_.preview_music(ui_->comboBox_bgm->currentData().toLongLong());
}

void VideoEditDialog::play_video() {
    // The file may have been moved or deleted since it was listed, so it is looked for at each
    // click.
    if (!QFileInfo(video_info_.filepath).isFile()) {
        print_console(QStringLiteral("视频 %1 不存在").arg(video_info_.filepath));
        return;
    }
    open_with_default_app(video_info_.filepath);
}

}  // namespace widgets
