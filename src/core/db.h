#pragma once

#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

#include "records.h"

struct sqlite3;

namespace db {

// The one connection to db.db, shared by every thread and guarded by one lock.
class DB {
  public:
    // Opens the database; on a first start creates it from the schema script, and so for an empty file or one
    // without any of the program's tables, which is first kept as "<db_path>.empty-<time>". A write waits up
    // to a few seconds for another writer before it fails. Throws core::Error.
    static void open(const QString& db_path, const QString& schema_path);
    static DB& instance();
    // Closes the connection (tests open another file afterwards).
    static void close();

    sqlite3* handle() { return handle_; }
    std::mutex& lock() { return lock_; }
    // What opening mended and the operator should hear of, one sentence each (a ledger table set aside).
    const QStringList& notices() const { return notices_; }

    ~DB();

  private:
    explicit DB(sqlite3* handle) : handle_(handle) {}
    sqlite3* handle_;
    std::mutex lock_;
    QStringList notices_;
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
// Every account of every group with its tag and group name, by group.
std::vector<AccountEntry> account_select_all();
// All items or none: a failure part-way leaves the rows as they were.
bool setting_account_update(const std::vector<AccountItem>& items);
void setting_account_update_cookie_expired_time(qint64 account_id, double days = 1);
// Marks the saved logins of these accounts as expired, so their platforms ask for a new login.
void account_cookie_expired_reset(const std::vector<qint64>& account_ids);

// Groups
std::vector<GroupRecord> account_group_select();
void account_group_create(const QString& name);
void account_group_delete(qint64 id);

// Fingerprint of the key that protected the stored passwords and cookie files, if one was kept.
std::optional<QString> protection_fingerprint_select();
void protection_fingerprint_update(const QString& fingerprint);

// Scheduled publish runs
qint64 scheduled_run_insert(const ScheduledRun& run);
// The runs not started yet, earliest first.
std::vector<ScheduledRun> scheduled_run_waiting();
// Marks the run started; false when it was started already or is gone, so a run starts once.
bool scheduled_run_claim(qint64 id);
// Gives a claimed run back to the waiting ones, for a run that could not be queued after its claim.
void scheduled_run_release(qint64 id);
void scheduled_run_move(qint64 id, const QDateTime& due);
void scheduled_run_delete(qint64 id);

// Music catalogue
std::vector<MusicRecord> db_music_datalist();
std::optional<MusicRecord> db_music_find(qint64 music_id);
void db_music_update(const std::vector<MusicRecord>& records);

}  // namespace db
