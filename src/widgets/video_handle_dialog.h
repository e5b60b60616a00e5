#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "video/processing_record.h"

class QLineEdit;
class QProgressBar;
class Ui_VideoHandle;

namespace video {
class ProcessingService;
}

namespace widgets {

// Page 1: local videos imported into a list, options set for all rows or for one row in the options
// dialog, and ticked rows transformed as one batch whose per-row progress is polled once a second.
class VideoHandleDialog : public QWidget {
    Q_OBJECT
  public:
    explicit VideoHandleDialog(video::ProcessingService& service, QWidget* parent = nullptr);
    ~VideoHandleDialog() override;

    // The files become the new list, replacing the old one; what the import dialog's answer leads to.
    void import_videos(const QStringList& paths);
    const std::vector<video::ProcessingRecord>& records() const { return records_; }

  private:
    void initUI();
    void init_option_event();
    void local_video_import();
    void choose_file(QLineEdit* target, const QString& title, const QString& filter);
    void refresh_table();
    void refresh_table_column(const std::function<void(video::ProcessingRecord&)>& set);
    void refresh_bgm_column();
    void check_all();
    void video_edit(int row);
    void play_music();
    void action_start();
    void refresh_progress();
    static QString row_key(const video::ProcessingRecord& record);
    static void show_progress(QProgressBar* bar, const video::RowProgress& progress);

    std::unique_ptr<Ui_VideoHandle> ui_;
    video::ProcessingService& service_;
    std::vector<video::ProcessingRecord> records_;
    // Ticks once a second from the first batch on, for as long as the page lives.
    QTimer progress_ticker_;
};

}  // namespace widgets
