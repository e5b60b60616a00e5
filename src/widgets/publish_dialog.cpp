#include "publish_dialog.h"

#include <QCheckBox>

#include "core/console.h"
#include "core/db.h"
#include "platforms/platform_catalogue.h"
#include "publish_run.h"
#include "ui_Publish.h"

PublishDialog::PublishDialog(qint64 gid, std::vector<VideoItem> tasklist, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui_Publish>()),
      gid_(gid),
      tasklist_(std::move(tasklist)),
      accounts_(db::setting_account_select(gid, 1)) {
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
    std::vector<PublishTask> tasks;
    for (const auto& [tag, account] : accounts_) {
        QCheckBox* box = platform_box(tag);
        if (!box || !box->isChecked()) continue;
        const QString name = platforms::find_platform(tag)->publish_job_name();
        const platforms::PublishJob* job = platforms::find_publish_job(name);
        if (!job) {
            print_console(QStringLiteral("没有%1方法").arg(name));
            continue;
        }
        tasks.push_back({name, *job, gid_, account});
    }
    PublishRun::start(std::move(tasks), tasklist_);
    print_console(QStringLiteral("开始发布任务。。。"));
    accept();
}
