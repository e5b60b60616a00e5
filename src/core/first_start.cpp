/*
 * Derives two folders from the application path, makes the missing ones and only then writes the
 * settings, so a failed mkdir leaves the settings untouched.
 */
#include "first_start.h"

#include <QDir>

#include "db.h"
#include "error.h"
#include "paths.h"

namespace config {

void work_ready() {
    const DataFolders folders = data_folders(app_path());
    for (const QString& folder : {folders.data, folders.music}) {
        QDir dir(folder);
        // mkdir makes a single level, so the parent folder must exist already.
        if (!dir.exists() && !QDir().mkdir(folder))
            throw core::Error("cannot create folder " + folder.toStdString());
    }
    db::setting_common_update(
        {{QStringLiteral("zadeviv_data"), folders.data}, {QStringLiteral("music_filepath"), folders.music}});
}

}  // namespace config
