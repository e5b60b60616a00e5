/*
 * Shows the settings dialog inside a scroll area and blocks in a local event loop until the dialog
 * emits finished.
 */
#include "account_setting_window.h"

#include <QCloseEvent>
#include <QEventLoop>

#include "widgets/account_setting.h"

namespace widgets {

AccountSettingWindow::AccountSettingWindow(AccountSetting* dialog, QWidget* parent)
    : QScrollArea(parent), dialog_(dialog) {
    setWindowFlag(Qt::Window);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("自媒体账号设置"));
    setFixedSize(520, 600);
    setWidget(dialog_);
}

void AccountSettingWindow::exec() {
    QEventLoop loop;
    connect(dialog_, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    dialog_->show();
    loop.exec();
    hide();
}

void AccountSettingWindow::closeEvent(QCloseEvent* event) {
    // Rejecting emits finished, which ends the loop in exec; a dialog that has already finished is
    // hidden and is not rejected again.
    if (dialog_->isVisible()) dialog_->reject();
    QScrollArea::closeEvent(event);
}

}  // namespace widgets
