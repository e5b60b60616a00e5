#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <memory>

#include "gather/download_task_state.h"
#include "gather/video_map.h"

class QTableWidget;
class Ui_DownLoad;

namespace gather {
class DownloadService;
}

namespace widgets {

// Page 0: videos fetched by pasted links or from an author search into the download folder of the day. The
// page reads the forms and shows results and task states; the download service does the work.
class DownLoad : public QWidget {
    Q_OBJECT
  public:
    explicit DownLoad(gather::DownloadService& service, QWidget* parent = nullptr);
    ~DownLoad() override;

  private:
    // Where a task's state is shown: its row of one of the two tables.
    struct TaskRow {
        QTableWidget* table;
        int row;
        int state_column;
    };

    void initData();
    void choose_video_filepath();
    void search_by_user();
    void refresh_video_data(const gather::VideoMap& result);
    void check_all();
    void search_by_user_download();
    void download_bylink();
    void show_task(int task, gather::TaskState state, int percent);

    std::unique_ptr<Ui_DownLoad> ui_;
    gather::DownloadService& service_;
    gather::VideoMap result_;
    bool has_result_ = false;
    std::map<int, TaskRow> task_rows_;
};

}  // namespace widgets
