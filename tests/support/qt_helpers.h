#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QWidget>
#include <functional>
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

}  // namespace test_support
