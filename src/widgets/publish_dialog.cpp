#include "publish_dialog.h"

#include <QCheckBox>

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
    // Five to a row, after "全部" in the first cell.
    constexpr int kColumns = 5;
    int cell = 1;
    for (const platforms::PlatformInfo& platform : platforms::platform_catalogue()) {
        if (!platform.is_publish_target()) continue;
        auto* box = new QCheckBox(platform.display_name, this);
        box->setObjectName(QStringLiteral("checkBox_") + platform.tag);
        box->setChecked(true);
        ui_->platform_grid->addWidget(box, cell / kColumns, cell % kColumns);
        boxes_[platform.tag] = box;
        ++cell;
    }
}

QCheckBox* PublishDialog::platform_box(const QString& tag) const {
    const auto found = boxes_.find(tag);
    return found == boxes_.end() ? nullptr : found->second;
}

void PublishDialog::initData() {
    for (const QString& tag : platform_list()) {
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
    for (const QString& tag : platform_list())
        if (accounts_.count(tag)) platform_box(tag)->setCheckState(static_cast<Qt::CheckState>(state));
}

void PublishDialog::publish_to_all() {
    AccountMap chosen;
    for (const auto& [tag, account] : accounts_) {
        const QCheckBox* box = platform_box(tag);
        if (box && box->isChecked()) chosen.emplace(tag, account);
    }
    confirm_(chosen);
    accept();
}

}  // namespace widgets
