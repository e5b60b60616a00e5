#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "core/ordered_map.h"

// Plain records handed between the store and the rest of the program.

struct AccountRecord {
    qint64 id = 0;
    QString username;
    QString password;  // clear text in memory only
    // The stored password cannot be opened with this user's key; it is loaded empty and must be typed again.
    bool password_lost = false;
    qint64 upload_num = 0;
    qint64 upload_timeout = 0;
    QString keywords;
    QString catename;
    QString sub_catename;
    bool is_original = false;
    int is_open = 0;
    qint64 cookie_expired_at = 0;
    int is_set_keywords = 0;
    qint64 gid = 0;
};

// Platform tag -> account of one group, in the order the store keeps the rows.
using AccountMap = core::OrderedMap<QString, AccountRecord>;

// An account with the keys it is filed under.
struct AccountEntry {
    QString platform_tag;
    QString group_name;
    AccountRecord account;
};

// What the account settings dialog writes for one platform of a group.
struct AccountItem {
    QString platform_tag;
    QString username;
    QString password;
    // The stored password could not be opened and was not typed again: it stays as stored, never emptied.
    bool keep_password = false;
    QString catename;
    QString sub_catename;
    int is_original = 0;
    int is_open = 0;
    int is_set_keywords = 0;
    qint64 gid = 0;
};

struct GroupRecord {
    qint64 id = 0;
    QString name;
};

struct VideoItem {
    qint64 id = 0;
    QString video_title;
    QString video_desc;
    QString image_path;
    QString video_path;
    int original = 0;  // 2 own work, 0 reprint
    QStringList keys;
    qint64 ledger_record = 0;  // its record in the publish ledger during a run; 0 outside one
};

struct MusicRecord {
    qint64 music_id = 0;
    QString music_name;
    QString music_third_url;
    QString music_logo;
    QString music_path;
    qint64 music_duration = 0;
};

// A publish run kept for later: what the platform choice gave, to be started at a local wall-clock time.
struct ScheduledRun {
    qint64 id = 0;
    QDateTime due;  // local time, whatever the clock's zone or changes
    qint64 gid = 0;
    QStringList platforms;  // tags, in the order of the group's accounts
    std::vector<VideoItem> items;
    qint64 pace_seconds = 0;  // between two items on one account
    bool damaged = false;     // its time or its items could not be read back: it is never started
};

using SettingsMap = std::map<QString, QString>;
// Settings to write, in the order they are written.
using SettingsList = std::vector<std::pair<QString, QString>>;
