#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace config {

inline const QString WINDOW_TITLE = QStringLiteral("Velmora自媒体批量采集发布工具");
inline const QString UserAgentPc = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/81.0.4044.122 Safari/537.36");
inline const QString UserAgentMobile = QStringLiteral(
    "Mozilla/5.0 (iPhone; CPU iPhone OS 13_2_3 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/13.0.3 Mobile/15E148 Safari/604.1");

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

// Creates the data and music folders and stores their paths as settings; throws core::Error.
void work_ready();

}  // namespace config
