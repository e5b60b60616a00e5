/*
 * Offers to publish a run's failed items again. The constructor reads the failed and the
 * unconfirmed records of the run and lists them apart: failed ones are all included, unconfirmed
 * ones only when ticked. confirm() collects the ticked ids and gives them to the service together
 * with the run, and accepts the dialog only if something was queued.
 */
#include "retry_failed_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "factories.h"
#include "guarded_handler.h"
#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"

namespace widgets {

namespace {

// Gives "platform / account / title", with the reason in brackets when there is one; an unknown
// platform shows its tag.
QString describe(const LedgerRow& record) {
    const platforms::PlatformInfo* platform = platforms::find_platform(record.platform_tag);
    QString text = (platform ? platform->display_name : record.platform_tag) + QStringLiteral(" / ") +
                   record.account_name + QStringLiteral(" / ") + record.video_title;
    if (!record.reason.isEmpty()) text += QStringLiteral("（") + record.reason + QStringLiteral("）");
    return text;
}

}  // namespace

RetryFailedDialog::RetryFailedDialog(platforms::PublishingService& service, qint64 run, QWidget* parent)
    : QDialog(parent),
      service_(service),
      run_(run),
      failed_(service.run_records(run, LedgerState::failed)),
      unconfirmed_(service.run_records(run, LedgerState::unconfirmed)) {
    setWindowTitle(QStringLiteral("重发失败项"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(failed_.empty() ? QStringLiteral("这次发布没有失败项。")
                                                 : QStringLiteral("以下失败项将在原账号上重新发布："),
                                 this));
    // This list has no tick boxes, since its items are not a matter of choice.
    layout->addWidget(add_list(QStringLiteral("listWidget_failed"), failed_, false));
    if (!unconfirmed_.empty()) {
        auto* warning = new QLabel(QStringLiteral("以下项目的发布结果未确认：可能已发布，请先在平台后台确认。"
                                                  "确认未发布的，勾选后一并重发。"),
                                   this);
        warning->setObjectName(QStringLiteral("label_unconfirmed"));
        warning->setWordWrap(true);
        layout->addWidget(warning);
        // Created only when there are unconfirmed records, which is why confirm() tests the
        // pointer first.
        unconfirmed_list_ = add_list(QStringLiteral("listWidget_unconfirmed"), unconfirmed_, true);
        layout->addWidget(unconfirmed_list_);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* retry = push_button(QStringLiteral("重发"), 0, 0, QStringLiteral("primary"));
    retry->setObjectName(QStringLiteral("pushButton_retry"));
    QPushButton* cancel = push_button(QStringLiteral("取消"));
    buttons->addWidget(retry);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(retry, &QPushButton::clicked, this,
            guarded(this, QStringLiteral("重发失败项"), [this] { confirm(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QListWidget* RetryFailedDialog::add_list(const QString& name, const std::vector<LedgerRow>& records,
                                         bool tickable) {
    auto* list = new QListWidget(this);
    list->setObjectName(name);
    for (const LedgerRow& record : records) {
        // Constructing the item with the list as its parent appends it and makes the list its
        // owner.
        auto* entry = new QListWidgetItem(describe(record), list);
        // The record id travels with the entry, so confirm() need not match rows to records.
        entry->setData(Qt::UserRole, record.id);
        entry->setToolTip(entry->text());
        if (tickable) {
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            // Setting a state is what makes the tick box appear. It starts unticked because such
            // an item may already be published, and sending it again could publish it twice.
            entry->setCheckState(Qt::Unchecked);
        }
    }
    return list;
}

void RetryFailedDialog::confirm() {
    std::vector<qint64> ticked;
    for (int row = 0; unconfirmed_list_ && row < unconfirmed_list_->count(); ++row)
        if (unconfirmed_list_->item(row)->checkState() == Qt::Checked)
            ticked.push_back(unconfirmed_list_->item(row)->data(Qt::UserRole).toLongLong());
    // Unticked unconfirmed items alone leave nothing to do, so the dialog stays open for a choice.
    if (failed_.empty() && ticked.empty()) {
        msg_warning(this, QStringLiteral("请勾选要重发的项目"));
        return;
    }
    // Only the ticked ids are passed; the failed items are covered by the run id. A result of 0
    // means nothing was queued, and the dialog stays open.
    if (service_.retry(run_, ticked) == 0) {
        msg_warning(this, QStringLiteral("没有可重发的项目：已重发过，或原账号已不在分组中"));
        return;
    }
    // Tells the caller, through the result of exec(), that the ledger has changed.
    accept();
}

}  // namespace widgets
