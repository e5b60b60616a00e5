#pragma once

#include <QString>
#include <optional>

#include "core/paths.h"
#include "records.h"

// The common settings and the protection key's fingerprint.
namespace store {

// Settings
// The data and music folders as the settings hold them; empty where not set yet.
locations::DataFolders stored_data_folders();
SettingsMap setting_common_select();
bool setting_common_update(const SettingsList& settings);

// Fingerprint of the key that protected the stored passwords and cookie files, if one was kept.
std::optional<QString> protection_fingerprint_select();
void protection_fingerprint_update(const QString& fingerprint);

}  // namespace store
