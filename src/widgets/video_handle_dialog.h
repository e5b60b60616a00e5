#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "video/processing_record.h"

class QLineEdit;
class Ui_VideoHandle;

namespace video {
class ProcessingRows;
class ProcessingService;
}  // namespace video

namespace widgets {

// Page 1: local videos imported into the service's list, options set for all rows or for one row in the
// options dialog, and ticked rows transformed as one batch whose per-row progress the list polls.
class VideoHandleDialog : public QWidget {
    Q_OBJECT
  public:
    explicit VideoHandleDialog(video::ProcessingService& service, QWidget* parent = nullptr);
    ~VideoHandleDialog() override;

    // The files become the new list, replacing the old one; what the import dialog's answer leads to.
    void import_videos(const QStringList& paths);

  private:
    void initUI();
    void init_option_event();
    void local_video_import();
    void choose_file(QLineEdit* target, const QString& title, const QString& filter);
    void show_rows();
    void refresh_table_column(const std::function<void(video::ProcessingRecord&)>& set);
    void refresh_bgm_column();
    void check_all();
    void video_edit(int row);
    void play_music();
    void action_start();

    std::unique_ptr<Ui_VideoHandle> ui_;
    video::ProcessingService& service_;
    video::ProcessingRows& rows_;
};

}  // namespace widgets
