/*
 * Holds the window title and a desktop and a mobile user agent as inline constants, so source
 * files including this header share one object for each.
 */
#pragma once

#include <QString>

// Fixed texts of the program.
namespace config {

inline const QString WINDOW_TITLE = QStringLiteral("Velmora自媒体批量采集发布工具");
inline const QString UserAgentPc = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/81.0.4044.122 Safari/537.36");
inline const QString UserAgentMobile = QStringLiteral(
    "Mozilla/5.0 (iPhone; CPU iPhone OS 13_2_3 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/13.0.3 Mobile/15E148 Safari/604.1");

}  // namespace config
