#include "first_start.h"

#include <QDir>
#include <QFile>

#include "core/error.h"
#include "core/paths.h"
#include "db.h"

namespace store {

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

void seed_from_installation(const QString& name) {
    const QString target = locations::user_path(name);
    const QString installed = locations::static_path(name);
    if (QFile::exists(target) || !QFile::exists(installed)) return;
    // The copy keeps the installed file's read-only mode; the operator's copy must be editable.
    if (!QFile::copy(installed, target) || !QFile::setPermissions(target, kOwnerOnly))
        throw core::Error("cannot copy " + installed.toStdString() + " to " + target.toStdString());
}

// Beside a writable program, the folders follow the program's drive at every start. An installed copy keeps
// the folders its settings name (chosen by the operator, or stored by an earlier version) and otherwise
// uses the user's videos folder.
locations::DataFolders chosen_data_folders() {
    if (!locations::home_is_per_user()) return locations::data_folders(locations::app_path());
    const locations::DataFolders stored = stored_data_folders();
    if (stored.data.isEmpty()) return locations::installed_data_folders();
    return {stored.data, stored.music.isEmpty() ? stored.data + QStringLiteral("/music") : stored.music};
}

}  // namespace

void prepare_home() {
    if (!locations::home_is_per_user()) return;
    const QString home = locations::home_path();
    if (!QDir().mkpath(home) || !QFile::setPermissions(home, kOwnerOnly | QFile::ExeOwner))
        throw core::Error("cannot create folder " + home.toStdString());
    for (const char* name : {"hosts.json", "publishing.json"})
        seed_from_installation(QString::fromLatin1(name));
}

void work_ready() {
    const locations::DataFolders folders = chosen_data_folders();
    for (const QString& folder : {folders.data, folders.music}) {
        QDir dir(folder);
        if (!dir.exists() && !QDir().mkdir(folder))
            throw core::Error("cannot create folder " + folder.toStdString());
    }
    store::setting_common_update(
        {{QStringLiteral("zadeviv_data"), folders.data}, {QStringLiteral("music_filepath"), folders.music}});
}

}  // namespace store
