#pragma once

#include <QString>

// Where the program's files are: the executable folder and the data folders.
namespace config {

// The executable folder; every installation file is found from here.
QString app_path();
// Tests run the program's code against a folder of their own.
void set_app_path_for_tests(const QString& dir);

// Paths under the executable folder.
QString static_path(const QString& relative);

struct DataFolders {
    QString data;
    QString music;
};
// Data and music folders for an executable folder.
DataFolders data_folders(const QString& exe_dir);
// The data and music folders as the settings hold them; empty where not set yet.
DataFolders stored_data_folders();

}  // namespace config
