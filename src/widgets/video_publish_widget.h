#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/records.h"

class Ui_VideoPublishWidget;

namespace platforms {
class AccountService;
class PublishingService;
class ScheduleService;
}  // namespace platforms

namespace widgets {

// Page 2: video items entered one at a time and stored at once, the task list
// below them, and the start of a publish run for one account group.
class VideoPublishWidget : public QWidget {
    Q_OBJECT
  public:
    VideoPublishWidget(platforms::PublishingService& service, platforms::AccountService& accounts,
                       platforms::ScheduleService& schedule, QWidget* parent = nullptr);
    ~VideoPublishWidget() override;

    // Called each time the operator opens the page: reloads the task list and the
    // groups.
    void onShow();

    // True while no account of the map whose platform checks it before publishing has expired.
    static bool check_cookie_expired(const AccountMap& accounts);

  private:
    void choose_videopath();
    void choose_imagepath();
    void insert_tasklist();
    void reload_tasklist();
    void refresh_tasklist_table();
    void task_delete(int row);
    void reload_groups();
    void fit_group_list();
    // The chosen group's switched-on accounts when a run may start; otherwise the operator was told why.
    std::optional<AccountMap> ready_accounts();
    void publish_tasklist();
    void schedule_tasklist();
    // Asks for the platforms and hands the ticked accounts to `confirm`.
    void choose_platforms(qint64 gid, const AccountMap& accounts,
                          std::function<void(const AccountMap& chosen)> confirm);
    qint64 group_id() const;
    void clear_form();
    // Each item's state per platform in its newest ledger record, in the last column.
    void show_publish_states();
    void run_ended(qint64 run);
    void retry_failed();

    std::unique_ptr<Ui_VideoPublishWidget> ui_;
    platforms::PublishingService& service_;
    platforms::AccountService& accounts_;
    platforms::ScheduleService& schedule_;
    QString data_dir_;
    std::vector<VideoItem> tasklist_;
    std::vector<GroupRecord> groups_;
    // Redraws the states while a run is under way.
    QTimer state_refresh_;
    qint64 retry_run_ = 0;
};

}  // namespace widgets
