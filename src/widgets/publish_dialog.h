#pragma once

#include <QDialog>
#include <QRect>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "store/records.h"

class QCheckBox;
class Ui_Publish;

namespace platforms {
class PublishingService;
}

namespace widgets {

// The platform choice before publishing: one box per platform the group has a switched-on account for, and
// "确认发布" queues one publish job per ticked platform.
class PublishDialog : public QDialog {
    Q_OBJECT
  public:
    // `accounts`: the group's switched-on accounts.
    PublishDialog(platforms::PublishingService& service, qint64 gid, AccountMap accounts,
                  std::vector<VideoItem> tasklist, QWidget* parent = nullptr);
    ~PublishDialog() override;

    // What "确认发布" does with the ticked platforms' accounts instead of publishing them at once.
    void set_confirm_action(std::function<void(const AccountMap& chosen)> action);

    // The platforms offered, one box each, in display order.
    static const QStringList& platform_list();

  private:
    void add_platform_boxes();
    // Where a box without a place of its own goes: a step right of the last one, or the next line.
    static QRect next_free_cell(const QRect& last);
    // Moves the button below the lowest line of boxes when a line was added, and the dialog's edge with it.
    void make_room_below(int lowest_line);
    void initData();
    void choose_all(int state);
    void publish_to_all();
    QCheckBox* platform_box(const QString& tag) const;

    std::unique_ptr<Ui_Publish> ui_;
    platforms::PublishingService& service_;
    qint64 gid_;
    std::vector<VideoItem> tasklist_;
    AccountMap accounts_;
    std::map<QString, QCheckBox*> boxes_;
    std::function<void(const AccountMap&)> confirm_;
};

}  // namespace widgets
