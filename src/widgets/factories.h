#pragma once

#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <functional>

namespace widgets {

// Buttons and message boxes shared by every page and dialog.
QPushButton* push_button(const QString& text, int width = 0, int height = 0, const QString& class_name = {});
// A table cell holding one link-style button whose click runs `work` guarded as `what` over `owner`.
QWidget* link_button_cell(QWidget* owner, const QString& text, const QString& what,
                          std::function<void()> work);

QMessageBox::StandardButton msg_warning(QWidget* parent, const QString& content,
                                        const QString& title = QStringLiteral("提示"));
QMessageBox::StandardButton msg_success(QWidget* parent, const QString& content,
                                        const QString& title = QStringLiteral("提示"));
// The "删除提示" Yes/No question before a deletion; true for Yes.
bool msg_confirm_delete(QWidget* parent, const QString& content,
                        QMessageBox::StandardButton default_button = QMessageBox::NoButton,
                        QMessageBox::Icon icon = QMessageBox::Question);
// A question with two answers named by the caller (Yes and No) and "以后再说" (Cancel, also the window's
// close), which is preselected so that a stray key decides nothing.
QMessageBox::StandardButton msg_choice(QWidget* parent, const QString& title, const QString& content,
                                       const QString& yes_text, const QString& no_text);

// A question with two answers named by the caller; true for the first. The window's close button is the
// second.
bool msg_question(QWidget* parent, const QString& title, const QString& content, const QString& yes_text,
                  const QString& no_text);

// An information box with OK and one action button (the Open button, renamed); true when the action was
// chosen.
bool msg_with_action(QWidget* parent, const QString& content, const QString& action,
                     const QString& title = QStringLiteral("提示"));

// Test seam: when set, message boxes are answered by the hook instead of being shown.
struct MessageBoxRequest {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};
using MessageBoxHook = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;
void set_message_box_hook(MessageBoxHook hook);

}  // namespace widgets
