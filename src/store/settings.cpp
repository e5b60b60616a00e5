/*
 * Reads and writes the key/value rows of setting and the one row kept in protection_key. The
 * functions run their statements on the handle that locked or in_transaction passes in, so none
 * holds a connection itself. stored_data_folders picks its two values out of the full settings
 * map.
 */
#include "settings.h"

#include "db_access.h"

namespace store {

SettingsMap setting_common_select() {
    return locked([](sqlite3* h) {
        // Columns are taken by position, so the table's second column must stay the key and its
        // third the value.
        SqlStatement rows(h, "SELECT * FROM setting");
        SettingsMap settings;
        while (rows.step()) settings[rows.text(1)] = rows.text(2);
        return settings;
    });
}

locations::DataFolders stored_data_folders() {
    const SettingsMap settings = setting_common_select();
    auto value = [&settings](const char* key) {
        const auto found = settings.find(QString::fromLatin1(key));
        return found == settings.end() ? QString() : found->second;
    };
    return {value("zadeviv_data"), value("music_filepath")};
}

// Each pair gets an in_transaction call of its own, and a pair is looked up first to choose
// between update and insert. Failure shows as an exception, not as a false result.
bool setting_common_update(const SettingsList& settings) {
    for (const auto& [key, value] : settings) {
        in_transaction([&](sqlite3* h) {
            SqlStatement row(h, "SELECT id FROM setting WHERE key = ?");
            row.bind(key);
            if (row.step())
                SqlStatement(h, "UPDATE setting SET value = ? WHERE key = ?").bind(value).bind(key).run();
            else
                SqlStatement(h, "INSERT INTO setting (key, value) VALUES (?, ?)").bind(key).bind(value).run();
        });
    }
    return true;
}

std::optional<QString> protection_fingerprint_select() {
    return locked([](sqlite3* h) -> std::optional<QString> {
        SqlStatement row(h, "SELECT fingerprint FROM protection_key WHERE id = 1");
        if (row.step()) return row.text(0);
        return std::nullopt;
    });
}

// The row id is fixed at 1, so a second call overwrites the fingerprint instead of adding a row.
void protection_fingerprint_update(const QString& fingerprint) {
    locked([&](sqlite3* h) {
        SqlStatement(h,
                     "INSERT INTO protection_key (id, fingerprint) VALUES (1, ?) "
                     "ON CONFLICT (id) DO UPDATE SET fingerprint = excluded.fingerprint")
            .bind(fingerprint)
            .run();
    });
}

}  // namespace store
