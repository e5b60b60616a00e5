#pragma once

#include <QString>
#include <mutex>
#include <optional>
#include <vector>

#include "records.h"

struct sqlite3;

namespace db {

// The one connection to db.db, shared by every thread and guarded by one lock.
class DB {
  public:
    // Opens the database; on a first start creates it from the schema script. Throws core::Error.
    static void open(const QString& db_path, const QString& schema_path);
    static DB& instance();
    // Closes the connection (tests open another file afterwards).
    static void close();

    sqlite3* handle() { return handle_; }
    std::mutex& lock() { return lock_; }

    ~DB();

  private:
    explicit DB(sqlite3* handle) : handle_(handle) {}
    sqlite3* handle_;
    std::mutex lock_;
};

// Video items
void video_insert(const VideoItem& item);
void video_delete(qint64 id);
std::vector<VideoItem> video_list();

// Settings
SettingsMap setting_common_select();
bool setting_common_update(const SettingsList& settings);

// Accounts
AccountMap setting_account_select(qint64 gid, std::optional<int> is_open = std::nullopt);
bool setting_account_update(const std::vector<AccountItem>& items);
void setting_account_update_cookie_expired_time(qint64 account_id, double days = 1);

// Groups
std::vector<GroupRecord> account_group_select();
void account_group_create(const QString& name);
void account_group_delete(qint64 id);

// Music catalogue
std::vector<MusicRecord> db_music_datalist();
std::optional<MusicRecord> db_music_find(qint64 music_id);
void db_music_update(const std::vector<MusicRecord>& records);

}  // namespace db
