/*
 * Builds the shared buttons and message boxes. Each msg_ function only chooses icon, buttons and
 * names, and show_box does the rest: it asks the hook if one is set, otherwise it dresses a real
 * box and blocks until it is answered. The hook is the one piece of shared state and is read and
 * written under hook_lock.
 */
#include "factories.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVariant>
#include <mutex>

#include "guarded_handler.h"

namespace widgets {

namespace {

std::mutex hook_lock;
MessageBoxHook message_box_hook;

// `open_text` renames the Open button, which then stands for the box's one action.
QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button = QMessageBox::NoButton,
                                     const std::function<void(QMessageBox&)>& dress = {}) {
    {
        // The lock is held while the hook runs, so a hook must not open another of these boxes or
        // set a hook itself: the mutex is not recursive. The hook sees neither the set of buttons
        // nor their renamed texts.
        std::lock_guard guard(hook_lock);
        if (message_box_hook) return message_box_hook({icon, title, text, default_button});
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Chinese whatever the system's locale; a caller's own names below replace these.
    const std::pair<QMessageBox::StandardButton, const char*> chinese[] = {{QMessageBox::Ok, "确定"},
                                                                           {QMessageBox::Yes, "是"},
                                                                           {QMessageBox::No, "否"},
                                                                           {QMessageBox::Cancel, "取消"}};
    for (const auto& [which, name] : chinese)
        if (QAbstractButton* button = box.button(which)) button->setText(QString::fromUtf8(name));
    if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
    // Has to come after the general names, or they would overwrite the caller's own.
    if (dress) dress(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

QPushButton* push_button(const QString& text, int width, int height, const QString& class_name) {
    auto* button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    // Zero leaves this dimension to the layout.
    if (width) button->setFixedWidth(width);
    if (height) button->setFixedHeight(height);
    // A dynamic property that style sheets can select on, as in [class="link"].
    if (!class_name.isEmpty()) button->setProperty("class", class_name);
    return button;
}

QMessageBox::StandardButton msg_warning(QWidget* parent, const QString& content, const QString& title) {
    return show_box(parent, QMessageBox::Warning, title, content, QMessageBox::Ok);
}

QMessageBox::StandardButton msg_success(QWidget* parent, const QString& content, const QString& title) {
    return show_box(parent, QMessageBox::Information, title, content, QMessageBox::Ok);
}

bool msg_confirm_delete(QWidget* parent, const QString& content, QMessageBox::StandardButton default_button,
                        QMessageBox::Icon icon) {
    return show_box(parent, icon, QStringLiteral("删除提示"), content, QMessageBox::Yes | QMessageBox::No,
                    default_button) == QMessageBox::Yes;
}

bool msg_question(QWidget* parent, const QString& title, const QString& content, const QString& yes_text,
                  const QString& no_text) {
    // No is preselected, so pressing Enter straight away answers false. Both buttons are requested
    // here, which is why the renaming below may use them without a null check.
    return show_box(parent, QMessageBox::Question, title, content, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No, [&](QMessageBox& box) {
                        box.button(QMessageBox::Yes)->setText(yes_text);
                        box.button(QMessageBox::No)->setText(no_text);
                    }) == QMessageBox::Yes;
}

// Ok only acknowledges the message and gives false; Open, under its new name, is the preselected
// answer.
bool msg_with_action(QWidget* parent, const QString& content, const QString& action, const QString& title) {
    return show_box(parent, QMessageBox::Information, title, content, QMessageBox::Open | QMessageBox::Ok,
                    QMessageBox::Open, [&](QMessageBox& box) {
                        box.button(QMessageBox::Open)->setText(action);
                    }) == QMessageBox::Open;
}

// Returns the button itself and not a bool, because callers have to tell No, a real answer, from
// Cancel, which postpones the decision.
QMessageBox::StandardButton msg_choice(QWidget* parent, const QString& title, const QString& content,
                                       const QString& yes_text, const QString& no_text) {
    return show_box(parent, QMessageBox::Question, title, content,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
                    [&](QMessageBox& box) {
                        box.button(QMessageBox::Yes)->setText(yes_text);
                        box.button(QMessageBox::No)->setText(no_text);
                        box.button(QMessageBox::Cancel)->setText(QStringLiteral("以后再说"));
                    });
}

// An empty hook brings the real boxes back.
void set_message_box_hook(MessageBoxHook hook) {
    std::lock_guard guard(hook_lock);
    message_box_hook = std::move(hook);
}

QWidget* link_button_cell(QWidget* owner, const QString& text, const QString& what,
                          std::function<void()> work) {
    // The cell has no parent yet, so the caller must place it in a table or other owner. The
    // button becomes its child through the layout.
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    QPushButton* button = push_button(text, 0, 0, QStringLiteral("link"));
    layout->addWidget(button);
    // With owner as the context the connection ends when owner is destroyed, so work can't run
    // over a dead page.
    QObject::connect(button, &QPushButton::clicked, owner, guarded(owner, what, std::move(work)));
    return cell;
}

}  // namespace widgets
