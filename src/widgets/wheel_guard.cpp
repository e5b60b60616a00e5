/*
 * An event filter on the application catches wheel events bound for unfocused combo and spin boxes
 * and sends copies up the parent chain.
 */
#include "wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace widgets {

void WheelGuard::install() {
    // Later calls return early, so one filter is installed; the application is its parent and
    // deletes it.
    static WheelGuard* guard = nullptr;
    if (guard) return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    auto* field = qobject_cast<QWidget*>(watched);
    if (!field || field->hasFocus()) return false;
    if (!qobject_cast<QComboBox*>(field) && !qobject_cast<QAbstractSpinBox*>(field)) return false;
    // Handed up the widgets around it until one takes it, as if the field were not there.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    for (QWidget* panel = field->parentWidget(); panel; panel = panel->parentWidget()) {
        // Each receiver reads the position in its own coordinates, so it is mapped anew for each
        // panel.
        const QPointF at = field->mapTo(panel, wheel->position());
        QWheelEvent moved(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                          wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                          wheel->source());
        QCoreApplication::sendEvent(panel, &moved);
        if (moved.isAccepted() || panel->isWindow()) break;
    }
    // Swallowed even when no panel accepted the copy, or the field would still change its value.
    return true;
}

}  // namespace widgets
