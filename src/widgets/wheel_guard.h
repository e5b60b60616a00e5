#pragma once

#include <QObject>

namespace widgets {

// Combo boxes and spin boxes take the wheel only once they have focus; without it the wheel goes to the panel
// around them, so scrolling a long form never changes a value on the way.
class WheelGuard : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Installs one guard on the application for every widget of the program.
    static void install();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace widgets
