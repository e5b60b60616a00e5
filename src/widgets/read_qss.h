#pragma once

#include <QString>

class QWidget;

namespace widgets {

class ReadQss {
  public:
    // The whole file as text; throws core::Error when it cannot be read.
    static QString readQss(const QString& path);
};

// Reads static/style.qss anew and applies it to the widget.
void apply_style_sheet(QWidget* widget);

}  // namespace widgets
