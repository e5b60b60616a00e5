/*
 * Derives the program's paths from one base, the executable folder or the override set for tests,
 * both read under a lock. Whether that folder is writable decides where the operator's files go,
 * and it is tested anew on each call.
 */
#include "paths.h"

#include <QStandardPaths>
#include <mutex>

#include "os.h"

namespace locations {

namespace {
std::mutex app_path_lock;
QString app_path_override;
}  // namespace

QString app_path() {
    std::lock_guard guard(app_path_lock);
    // An empty override means none, so setting an empty text brings the executable folder back.
    if (!app_path_override.isEmpty()) return app_path_override;
    static const QString dir = os::executable_dir();
    return dir;
}

void set_app_path_for_tests(const QString& dir) {
    std::lock_guard guard(app_path_lock);
    app_path_override = dir;
}

QString static_path(const QString& relative) {
    return app_path() + QStringLiteral("/static/") + relative;
}

bool home_is_per_user() {
    return !os::folder_writable(app_path());
}

QString home_path() {
    if (!home_is_per_user()) return app_path();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zadeviv");
}

QString user_path(const QString& relative) {
    // "hosts.json" becomes static/hosts.json beside a writable executable, otherwise hosts.json
    // straight under the per-user home.
    if (!home_is_per_user()) return static_path(relative);
    return home_path() + QLatin1Char('/') + relative;
}

DataFolders data_folders(const QString& exe_dir) {
    const QString data = os::data_root(exe_dir) + QStringLiteral("/zadeviv_data");
    return {data, data + QStringLiteral("/music")};
}

DataFolders installed_data_folders() {
    const QString data = os::videos_folder();
    return {data, data + QStringLiteral("/music")};
}

}  // namespace locations
