/*
 * Lets the user tick the platforms to publish to and hands the matching accounts to a confirm
 * action. The constructor first creates the boxes from the platform catalogue and then lets
 * initData() switch off those without an account and connect the signals. On confirmation
 * publish_to_all() gathers the ticked accounts and calls confirm_, which publishes through the
 * service unless set_confirm_action() has replaced it.
 */
#include "publish_dialog.h"

#include <QCheckBox>
#include <algorithm>

#include "guarded_handler.h"
#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"
#include "ui_Publish.h"

namespace widgets {

PublishDialog::PublishDialog(platforms::PublishingService& service, qint64 gid, AccountMap accounts,
                             std::vector<VideoItem> tasklist, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui_Publish>()),
      service_(service),
      gid_(gid),
      tasklist_(std::move(tasklist)),
      accounts_(std::move(accounts)),
      confirm_([this](const AccountMap& chosen) { service_.publish(gid_, chosen, tasklist_); }) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("发布"));
    add_platform_boxes();
    initData();
}

PublishDialog::~PublishDialog() = default;

void PublishDialog::set_confirm_action(std::function<void(const AccountMap&)> action) {
    confirm_ = std::move(action);
}

// Built from the catalogue on the first call and kept for the life of the program.
const QStringList& PublishDialog::platform_list() {
    static const QStringList tags = [] {
        QStringList targets;
        for (const platforms::PlatformInfo& platform : platforms::platform_catalogue())
            if (platform.is_publish_target()) targets << platform.tag;
        return targets;
    }();
    return tags;
}

void PublishDialog::add_platform_boxes() {
    const auto publish_target = [](const platforms::PlatformInfo& row) { return row.is_publish_target(); };
    // Line by line, left to right, so Tab follows the boxes as they stand.
    const auto reading_order = [](const platforms::PlatformInfo& row) {
        const QRect& place = row.places.choice_box;
        // Sorts by line, then by x: a box at x 110, y 50 gets 50111, one at x 30, y 90 gets 90031.
        // This holds while x stays below 1000; a box without a place gets 0.
        return place.isNull() ? 0 : 1 + place.y() * 1000 + place.x();
    };
    // A first box without a place of its own is put relative to the "all" box.
    QRect last = ui_->checkBox_all->geometry();
    int lowest = last.y();
    for (const platforms::PlatformInfo* platform : platforms::in_form_order(publish_target, reading_order)) {
        auto* box = new QCheckBox(platform->display_name, this);
        box->setObjectName(QStringLiteral("checkBox_") + platform->tag);
        box->setChecked(true);
        last = platform->places.choice_box.isNull() ? next_free_cell(last) : platform->places.choice_box;
        box->setGeometry(last);
        lowest = std::max(lowest, last.y());
        boxes_[platform->tag] = box;
    }
    make_room_below(lowest);
}

QRect PublishDialog::next_free_cell(const QRect& last) {
    constexpr int kStep = 80;
    constexpr int kLineStep = 40;
    constexpr int kLeft = 30;
    constexpr int kRightEdge = 408;
    const QSize size(71, 16);
    const QRect right(QPoint(last.x() + kStep, last.y()), size);
    // After a box at x 230 the next spans 310 to 380 and fits; after one at 310 it would end at
    // 460, so it starts a new line at x 30, 40 lower.
    if (right.right() < kRightEdge) return right;
    return {QPoint(kLeft, last.y() + kLineStep), size};
}

void PublishDialog::make_room_below(int lowest_line) {
    constexpr int kLineStep = 40;
    constexpr int kMargin = 30;
    QRect button = ui_->action_button->geometry();
    // The button only ever moves down: with the lowest line at 180 it stands at 220 or lower.
    button.moveTop(std::max(button.y(), lowest_line + kLineStep));
    ui_->action_button->setGeometry(button);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1.
    resize(width(), std::max(height(), button.bottom() + 1 + kMargin));
}

QCheckBox* PublishDialog::platform_box(const QString& tag) const {
    const auto found = boxes_.find(tag);
    return found == boxes_.end() ? nullptr : found->second;
}

void PublishDialog::initData() {
    for (const QString& tag : platform_list()) {
        // Relies on add_platform_boxes() having made a box for every tag in platform_list().
        if (accounts_.count(tag)) continue;
        QCheckBox* box = platform_box(tag);
        box->setEnabled(false);
        box->setChecked(false);
    }
    ui_->action_button->setProperty("class", QStringLiteral("primary"));
    connect(ui_->action_button, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("确认发布"), [this] { publish_to_all(); }));
    connect(ui_->checkBox_all, &QCheckBox::stateChanged, this, &PublishDialog::choose_all);
}

void PublishDialog::choose_all(int state) {
    // Platforms without an account are passed over, so their disabled boxes stay unticked.
    for (const QString& tag : platform_list())
        if (accounts_.count(tag)) platform_box(tag)->setCheckState(static_cast<Qt::CheckState>(state));
}

void PublishDialog::publish_to_all() {
    AccountMap chosen;
    for (const auto& [tag, account] : accounts_) {
        const QCheckBox* box = platform_box(tag);
        // An account whose platform has no box here is left out.
        if (box && box->isChecked()) chosen.emplace(tag, account);
    }
    // Runs before accept(), so if the action throws, guarded() reports it and the dialog stays
    // open with its ticks.
    confirm_(chosen);
    accept();
}

}  // namespace widgets
