/*
 * Opens an existing path as a local file URL and parses anything else as a URL.
 */
#include "desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace widgets {

bool open_with_default_app(const QString& path_or_url) {
    const bool is_local = QFileInfo::exists(path_or_url);
    return QDesktopServices::openUrl(is_local ? QUrl::fromLocalFile(path_or_url) : QUrl(path_or_url));
}

}  // namespace widgets
