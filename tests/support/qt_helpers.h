#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>

namespace test_support {

// Processes events until the condition holds; false when the limit passes first.
inline bool wait_until(const std::function<bool()>& done, int limit_ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

// The child widget of that object name; throws so a missing name fails the test loudly.
template <typename W>
W* widget(QWidget& parent, const QString& name) {
    W* found = parent.findChild<W*>(name);
    if (!found) throw std::runtime_error("no widget " + name.toStdString());
    return found;
}

// Hands every modal window to the handler once it is up, for as long as the returned timer lives; the
// handler closes it when it is done, or returns to be asked again on the next tick.
inline std::unique_ptr<QTimer> answer_modals(std::function<void(QWidget*)> handler) {
    auto poll = std::make_unique<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, [handler] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) handler(modal);
    });
    poll->start(10);
    return poll;
}

}  // namespace test_support
