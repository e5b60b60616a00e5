/*
 * Reads the music table into MusicRecords and merges a catalogue into it. The list and the single
 * lookup share one SELECT text and one row reader, so they agree on the columns. db_music_update
 * goes by music_id, and rows the given catalogue does not name stay in the table.
 */
#include "music.h"

#include "db_access.h"

namespace store {

namespace {

// music_from_row reads these columns by position and fills MusicRecord in member order, so a
// column added or moved here must change there too. The text stops before any WHERE, which lets
// db_music_find append its own.
constexpr const char* kMusicColumns =
    "SELECT music_id, music_name, music_third_url, music_logo, music_path, music_duration FROM music";

MusicRecord music_from_row(const SqlStatement& row) {
    return {row.integer(0), row.text(1), row.text(2), row.text(3), row.text(4), row.integer(5)};
}

}  // namespace

std::vector<MusicRecord> db_music_datalist() {
    return locked([](sqlite3* h) {
        SqlStatement rows(h, kMusicColumns);
        std::vector<MusicRecord> records;
        while (rows.step()) records.push_back(music_from_row(rows));
        return records;
    });
}

std::optional<MusicRecord> db_music_find(qint64 music_id) {
    return locked([&](sqlite3* h) -> std::optional<MusicRecord> {
        std::string sql = kMusicColumns;
        sql += " WHERE music_id = ?";
        SqlStatement row(h, sql.c_str());
        row.bind(music_id);
        if (row.step()) return music_from_row(row);
        return std::nullopt;
    });
}

void db_music_update(const std::vector<MusicRecord>& records) {
    for (const MusicRecord& record : records) {
        // One transaction per record, not per list: records done before a later one fails stay
        // written. When an id is listed twice, the second entry finds the row of the first and
        // updates it, so the last one wins.
        in_transaction([&](sqlite3* h) {
            SqlStatement row(h, "SELECT 1 FROM music WHERE music_id = ?");
            row.bind(record.music_id);
            if (row.step()) {
                SqlStatement(
                    h,
                    "UPDATE music SET music_name = ?, music_third_url = ?, music_logo = ?, music_path = ?, "
                    "music_duration = ? WHERE music_id = ?")
                    .bind(record.music_name)
                    .bind(record.music_third_url)
                    .bind(record.music_logo)
                    .bind(record.music_path)
                    .bind(record.music_duration)
                    .bind(record.music_id)
                    .run();
            } else {
                SqlStatement(
                    h,
                    "INSERT INTO music (music_id, music_name, music_third_url, music_logo, music_path, "
                    "music_duration) VALUES (?, ?, ?, ?, ?, ?)")
                    .bind(record.music_id)
                    .bind(record.music_name)
                    .bind(record.music_third_url)
                    .bind(record.music_logo)
                    .bind(record.music_path)
                    .bind(record.music_duration)
                    .run();
            }
        });
    }
}

}  // namespace store
