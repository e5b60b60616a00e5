#pragma once

#include <QProcess>
#include <QString>

namespace test_support {

// An Xvfb server on a display number it picks itself, set as DISPLAY for the life of the object, so visible
// browsers can start on a machine without a screen.
class VirtualDisplay {
  public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when Xvfb did not start.
    QString display() const { return display_; }

  private:
    QProcess xvfb_;
    QString display_;
    QByteArray previous_;
};

}  // namespace test_support
