#pragma once

#include <QScrollArea>

namespace widgets {

class AccountSetting;

// The fixed 520 x 600 scrolling window the tall settings dialog is shown in. Closing the window ends the
// dialog without saving.
class AccountSettingWindow : public QScrollArea {
    Q_OBJECT
  public:
    // Takes ownership of the dialog.
    AccountSettingWindow(AccountSetting* dialog, QWidget* parent = nullptr);

    AccountSetting* dialog() const { return dialog_; }
    // Shows the window modally and returns once the dialog has finished.
    void exec();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    AccountSetting* dialog_;
};

}  // namespace widgets
