#include "publish_dialog.h"

#include <QCheckBox>

#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"
#include "ui_Publish.h"

PublishDialog::PublishDialog(platforms::PublishingService& service, qint64 gid,
                             std::vector<VideoItem> tasklist, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui_Publish>()),
      service_(service),
      gid_(gid),
      tasklist_(std::move(tasklist)),
      accounts_(service.accounts(gid)) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("发布"));
    initData();
}

PublishDialog::~PublishDialog() = default;

const QStringList& PublishDialog::platform_list() {
    static const QStringList tags = [] {
        QStringList targets;
        for (const platforms::PlatformInfo& platform : platforms::platform_catalogue())
            if (platform.is_publish_target()) targets << platform.tag;
        return targets;
    }();
    return tags;
}

QCheckBox* PublishDialog::platform_box(const QString& tag) const {
    if (!platform_list().contains(tag)) return nullptr;
    return findChild<QCheckBox*>(QStringLiteral("checkBox_") + tag);
}

void PublishDialog::initData() {
    for (const QString& tag : platform_list()) {
        if (accounts_.count(tag)) continue;
        QCheckBox* box = platform_box(tag);
        box->setEnabled(false);
        box->setChecked(false);
    }
    ui_->action_button->setProperty("class", QStringLiteral("primary"));
    connect(ui_->action_button, &QPushButton::clicked, this, &PublishDialog::publish_to_all);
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
    service_.publish(gid_, chosen, tasklist_);
    accept();
}
