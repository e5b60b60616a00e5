/*
 * Derives the program's folders from the executable's directory, or from a test override, and
 * creates the data folders before storing their paths as settings.
 */
#include "config.h"

#include <QDir>
#include <mutex>

#include "db.h"
#include "error.h"
#include "platform.h"

namespace config {

namespace {
std::mutex app_path_lock;
QString app_path_override;
}  // namespace

QString app_path() {
    std::lock_guard guard(app_path_lock);
    if (!app_path_override.isEmpty()) return app_path_override;
    // Looked up on the first call without an override and then kept; clearing the override brings
    // it back.
    static const QString dir = platform::executable_dir();
    return dir;
}

void set_app_path_for_tests(const QString& dir) {
    std::lock_guard guard(app_path_lock);
    app_path_override = dir;
}

QString static_path(const QString& relative) {
    return app_path() + QStringLiteral("/static/") + relative;
}

DataFolders data_folders(const QString& exe_dir) {
    const QString data = platform::data_root(exe_dir) + QStringLiteral("/zadeviv_data");
    return {data, data + QStringLiteral("/music")};
}

void work_ready() {
    const DataFolders folders = data_folders(app_path());
    // mkdir makes one level only, so data must come before music, which lies inside it. Existing
    // folders are accepted.
    for (const QString& folder : {folders.data, folders.music}) {
        QDir dir(folder);
        if (!dir.exists() && !QDir().mkdir(folder))
            throw core::Error("cannot create folder " + folder.toStdString());
    }
    db::setting_common_update(
        {{QStringLiteral("zadeviv_data"), folders.data}, {QStringLiteral("music_filepath"), folders.music}});
}

}  // namespace config
