#pragma once

#include <QDialog>
#include <QSize>
#include <memory>

#include "video/processing_record.h"

class QLabel;
class Ui_VideoEditDialog;

namespace video {
class ProcessingRows;
class ProcessingService;
struct StillFrame;
}  // namespace video

namespace widgets {

class GraphicsView;

// The options of one processing row, with the crop region drawn on a still frame of its video. Saving writes
// them into the row of the list; closing any other way leaves the row as it was.
class VideoEditDialog : public QDialog {
    Q_OBJECT
  public:
    VideoEditDialog(video::ProcessingRows& rows, int row, video::ProcessingService& service,
                    QWidget* parent = nullptr);
    ~VideoEditDialog() override;

  private:
    void initUi();
    void initGraphicsView();
    void show_frame(const video::StillFrame& frame);
    void choose_zone_event();
    void save_event();
    void play_music();
    void play_video();

    std::unique_ptr<Ui_VideoEditDialog> ui_;
    video::ProcessingRows& rows_;
    int row_;
    // The row as it stood when the dialog opened; the list is not replaced while the dialog is modal.
    const video::ProcessingRecord video_info_;
    video::ProcessingService& service_;
    QLabel* frame_note_ = nullptr;
    GraphicsView* view_ = nullptr;
    QSize video_size_;
};

}  // namespace widgets
