/*
 * Starts Xvfb, learns its display number from its standard output and points DISPLAY at it until
 * destruction. When no number arrives, DISPLAY is left alone and display() stays empty.
 */
#include "virtual_display.h"

namespace test_support {

VirtualDisplay::VirtualDisplay() : previous_(qgetenv("DISPLAY")) {
    // -displayfd makes Xvfb choose a free display and print its number once it accepts clients.
    xvfb_.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb_.waitForStarted(5000)) return;
    // Output may arrive in pieces, so this waits for a complete line; 10 s without new data, or
    // the end of Xvfb, stops it.
    while (!xvfb_.canReadLine() && xvfb_.waitForReadyRead(10000)) {
    }
    const QString number = QString::fromUtf8(xvfb_.readLine()).trimmed();
    if (number.isEmpty()) return;
    display_ = QLatin1Char(':') + number;
    qputenv("DISPLAY", display_.toUtf8());
}

VirtualDisplay::~VirtualDisplay() {
    if (previous_.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", previous_);
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(5000)) xvfb_.kill();
}

}  // namespace test_support
