#pragma once

#include <QDialog>
#include <QSize>
#include <memory>

#include "video/processing_record.h"

class QLabel;
class Ui_VideoEditDialog;

namespace video {
class ProcessingService;
struct StillFrame;
}  // namespace video

namespace widgets {

class GraphicsView;

// The options of one processing row, with the crop region drawn on a still frame of its video. Saving writes
// straight into the row's record; closing any other way leaves the record as it was.
class VideoEditDialog : public QDialog {
    Q_OBJECT
  public:
    VideoEditDialog(video::ProcessingRecord& video_info, video::ProcessingService& service,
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
    video::ProcessingRecord& video_info_;
    video::ProcessingService& service_;
    QLabel* frame_note_ = nullptr;
    GraphicsView* view_ = nullptr;
    QSize video_size_;
};

}  // namespace widgets
