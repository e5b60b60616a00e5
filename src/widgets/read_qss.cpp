#include "read_qss.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include "core/error.h"
#include "core/paths.h"

namespace widgets {

QString ReadQss::readQss(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::Error("cannot read style sheet " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

void apply_style_sheet(QWidget* widget) {
    // The sheet's images are named "static:..." wherever the program was started from.
    QDir::setSearchPaths(QStringLiteral("static"), {locations::static_path(QString())});
    widget->setStyleSheet(ReadQss::readQss(locations::static_path(QStringLiteral("style.qss"))));
}

}  // namespace widgets
