#pragma once

#include <QString>

// Where the program's files are: the executable folder, the operator's own files and the data folders.
namespace locations {

// The executable folder; every installation file is found from here.
QString app_path();
// Tests run the program's code against a folder of their own.
void set_app_path_for_tests(const QString& dir);

// Installation files under the executable folder (read only once installed).
QString static_path(const QString& relative);

// Folder of the operator's own files (store, saved logins, log, editable settings): the executable folder
// when this user may write it, otherwise "zadeviv" under the user's data folder.
QString home_path();
// True when the operator's files live in the user's data folder rather than beside the executable.
bool home_is_per_user();
// One of the operator's own files, named as it is under static/ beside a writable executable
// ("cookies/x.cookie", "hosts.json"); in the per-user home it sits straight under home_path().
QString user_path(const QString& relative);

struct DataFolders {
    QString data;
    QString music;
};
// Data and music folders for an executable folder.
DataFolders data_folders(const QString& exe_dir);
// Data and music folders of an installed copy while the settings name none: the user's videos folder.
DataFolders installed_data_folders();

}  // namespace locations
