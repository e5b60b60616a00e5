/*
 * Keeps the program's data in one SQLite file and reaches it through a single connection. DB::open
 * prepares that file in a fixed order: set a blank store aside, create a missing one, refuse a
 * newer schema, back up and migrate an older one. Only after that does it publish the connection
 * in the_db. The functions below then run SQL inside locked, or inside in_transaction where
 * several statements belong together, and turn rows into plain records. Passwords pass through
 * os::protect on the way in and os::unprotect on the way out. Scheduled runs carry their own JSON
 * copy of the items and count as waiting while started_at is empty.
 */
#include "db.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <memory>

#include "db_access.h"
#include "error.h"
#include "ledger.h"
#include "log.h"
#include "os.h"
#include "schema_migrations.h"
#include "sql_statement.h"
#include "store_too_new.h"

namespace db {

namespace {

// Long enough for another writer's statement to finish, short enough for a click to get its answer.
constexpr int kBusyTimeoutMs = 5000;

// Filled only when DB::open has succeeded and emptied by DB::close; DB::instance throws while it
// is null.
std::unique_ptr<DB> the_db;

// The protected bytes are stored as Base64 because the column is read and written as text. An
// empty password stays empty, so unprotect_password can tell "none set" from "cannot be opened".
QString protect_password(const QString& password) {
    if (password.isEmpty()) return {};
    return QString::fromLatin1(os::protect(password.toUtf8()).toBase64());
}

// The clear password, or nothing when this user's key cannot open the stored one.
std::optional<QString> unprotect_password(const QString& stored) {
    // An empty stored text is a valid empty password, not a lost one, so it must not end up as
    // std::nullopt.
    if (stored.isEmpty()) return QString();
    try {
        return QString::fromUtf8(os::unprotect(QByteArray::fromBase64(stored.toLatin1())));
    } catch (const core::Error&) {
        // Only core::Error means a lost password; an exception of another type passes on to the
        // caller.
        return std::nullopt;
    }
}

// Creates the file when it is missing. The caller owns the returned handle and has to close it on
// each path, failures included.
sqlite3* open_file(const QString& path) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message belongs to that
        // handle, so it is copied before the close; closing a null handle does nothing.
        std::string text = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        throw core::Error("cannot open database " + path.toStdString() + ": " + text);
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    return handle;
}

// Builds the new database under a temporary name, owner only, and moves it into place only once every
// schema step ran, so a failed first start never leaves a db.db that looks installed.
void create_database(const QString& db_path, const std::vector<SchemaStep>& steps) {
    // For "db.db" the work happens in "db.db.creating", in the same directory, so the final step
    // is a plain rename.
    const QString building = db_path + QStringLiteral(".creating");
    // A leftover from an interrupted creation would make the NewOnly open below fail.
    QFile::remove(building);
    QFile made(building);
    // Qt makes the empty file first so that it has its owner-only mode before SQLite writes
    // anything; SQLite accepts an empty file as a new database.
    if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw core::Error("cannot create the database " + building.toStdString() + ": " +
                          made.errorString().toStdString());
    made.close();
    sqlite3* handle = open_file(building);
    try {
        migrate(handle, steps);
    } catch (...) {
        sqlite3_close(handle);
        QFile::remove(building);
        throw;
    }
    // The connection has to be closed before the rename, while the file still has the name SQLite
    // opened it under.
    sqlite3_close(handle);
    // QFile::rename does not overwrite, so this also fails when a file has appeared at db_path in
    // the meantime; that file is kept and the new one is dropped.
    if (!QFile::rename(building, db_path)) {
        QFile::remove(building);
        throw core::Error("cannot move the new database to " + db_path.toStdString());
    }
}

// An empty file (a copy cut off at nothing, a file made by hand) or one that holds none of the program's
// tables is a store never set up: nothing in it is lost when it is set aside and made new.
bool never_set_up(const QString& path) {
    if (QFileInfo(path).size() == 0) return true;
    sqlite3* handle = nullptr;
    // Stays false unless the count was really read as zero. A file that cannot be opened or
    // queried, such as a damaged or locked one, is therefore not taken for blank and not set
    // aside.
    bool blank = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // The names listed here do not count as a sign of use: a file holding only login_check and
        // a publish_ table is still blank, while one more table, say account, makes the count 1.
        // The escaped underscore is literal, so "publisher" is not covered by the pattern.
        blank = sqlite3_prepare_v2(
                    handle,
                    "SELECT count(*) FROM sqlite_master "
                    "WHERE name NOT IN ('protection_key', 'login_check', 'scheduled_run', 'sqlite_sequence') "
                    "AND name NOT LIKE 'publish\\_%' ESCAPE '\\'",
                    -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 0;
        // The statement goes before the connection, since sqlite3_close refuses to close while a
        // statement is open. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return blank;
}

// Keeps the blank store, with its journal files, under a dated name beside it.
void set_aside(const QString& db_path) {
    const QString kept = db_path + QStringLiteral(".empty-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // SQLite finds the -wal and -shm files by the database's name, so one left behind would be
    // paired with the new store created under the old name.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (!QFile::exists(db_path + suffix)) continue;
        // QFile::rename does not overwrite, and the kept name is only exact to the second, so a
        // file already there is removed first.
        QFile::remove(kept + suffix);
        if (!QFile::rename(db_path + suffix, kept + suffix))
            throw core::Error("cannot move the empty database aside to " + (kept + suffix).toStdString());
    }
}

// The order is a contract: account_from_row reads columns 0 to 12 by position, and its callers
// read platform_tag at 13. Add new columns after that and mind account_select_all, which appends
// the group name as column 14.
constexpr const char* kAccountColumns =
    "SELECT a.id, a.username, a.password, a.upload_num, a.upload_timeout, a.keywords, a.catename, "
    "a.sub_catename, a.is_original, a.is_open, a.cookie_expired_at, a.is_set_keywords, a.gid, "
    "a.platform_tag ";

AccountRecord account_from_row(const SqlStatement& row) {
    AccountRecord record;
    record.id = row.integer(0);
    record.username = row.text(1);
    // A password that cannot be opened gives an empty password with password_lost set; a stored
    // empty one gives the same empty password with the flag clear. Callers need the flag to tell
    // the two apart.
    const std::optional<QString> password = unprotect_password(row.text(2));
    record.password = password.value_or(QString());
    record.password_lost = !password;
    record.upload_num = row.integer(3);
    record.upload_timeout = row.integer(4);
    record.keywords = row.text(5);
    record.catename = row.text(6);
    record.sub_catename = row.text(7);
    // Any value other than 1 reads as not original.
    record.is_original = row.integer(8) == 1;
    record.is_open = static_cast<int>(row.integer(9));
    record.cookie_expired_at = row.integer(10);
    record.is_set_keywords = static_cast<int>(row.integer(11));
    record.gid = row.integer(12);
    return record;
}

}  // namespace

// Reads seven neighbouring columns starting at first, in the order video_list selects them, so a
// query may put columns of its own in front.
VideoItem video_item_from(const SqlStatement& rows, int first) {
    VideoItem item;
    item.id = rows.integer(first);
    item.video_title = rows.text(first + 1);
    item.video_desc = rows.text(first + 2);
    item.image_path = rows.text(first + 3);
    item.video_path = rows.text(first + 4);
    item.original = static_cast<int>(rows.integer(first + 5));
    // Undoes the join in video_insert: "a,b" becomes the keys a and b. The comma is the separator,
    // so it cannot be part of a key.
    item.keys = rows.text(first + 6).split(QLatin1Char(','));
    return item;
}

// Throws without touching the_db when any step fails, so a connection that was already open stays
// in use.
void DB::open(const QString& db_path, const QString& schema_path) {
    // The schema steps are loaded before the store is touched, so a failure here changes nothing
    // on disk.
    const std::vector<SchemaStep> steps = schema_steps(schema_path);
    // Once the blank store has been moved, db_path no longer exists and the next line creates a
    // fresh one in its place.
    if (QFile::exists(db_path) && never_set_up(db_path)) set_aside(db_path);
    if (!QFile::exists(db_path)) create_database(db_path, steps);
    // Before the store is opened for writing: a newer program's store is left exactly as it is.
    const int found = stored_schema_version(db_path);
    // With a latest version of 5, a store at 3 is backed up and migrated, one at 5 is opened as it
    // is, and one at 7 is refused.
    const int latest = latest_schema_version(steps);
    if (found > latest) throw StoreTooNew(found, latest);
    // Stores made before the journal files took the store's mode were readable by everyone.
    keep_owner_only(db_path);
    sqlite3* handle = open_file(db_path);
    QStringList notices;
    try {
        // Readers no longer wait for a writer; the journal files get the store's owner-only mode.
        execute(handle, "PRAGMA journal_mode=WAL");
        if (found < latest) {
            // The copy has to be taken before migrate changes the store; when the backup throws,
            // the migration does not start.
            const QString backup = back_up_store(handle, db_path, found);
            migrate(handle, steps);
            logger::info(QStringLiteral("store schema %1 brought to %2, the earlier store kept as %3")
                             .arg(found)
                             .arg(latest)
                             .arg(backup));
        }
        // Runs on every open, after any migration. A text that comes back is passed on as a notice
        // and does not stop the opening.
        if (const QString ledger = check_ledger_tables(handle); !ledger.isEmpty()) notices << ledger;
    } catch (...) {
        // No object owns the handle until the_db takes it, so it is closed by hand here.
        sqlite3_close(handle);
        throw;
    }
    // From here the DB object owns the handle. A connection opened earlier is closed by this
    // reset.
    the_db.reset(new DB(handle));
    the_db->notices_ = std::move(notices);
}

DB& DB::instance() {
    if (!the_db) throw core::Error("the database is not open");
    return *the_db;
}

void DB::close() {
    // References and handles taken from DB::instance dangle after this, so no other thread may
    // still be using them.
    the_db.reset();
}

DB::~DB() {
    // SQLite refuses this close while a statement is still open, so each SqlStatement has to be
    // gone before the DB is.
    sqlite3_close(handle_);
}

// The id in item is not written; the row gets its own.
void video_insert(const VideoItem& item) {
    locked([&](sqlite3* h) {
        SqlStatement(h,
                     "INSERT INTO video (video_title, video_desc, image_path, video_path, original, keys) "
                     "VALUES (?, ?, ?, ?, ?, ?)")
            .bind(item.video_title)
            .bind(item.video_desc)
            .bind(item.image_path)
            .bind(item.video_path)
            .bind(item.original)
            .bind(item.keys.join(QLatin1Char(',')))
            .run();
    });
}

// An id without a row deletes nothing and is not an error.
void video_delete(qint64 id) {
    locked([&](sqlite3* h) { SqlStatement(h, "DELETE FROM video WHERE id = ?").bind(id).run(); });
}

// Highest id first and at most 100 rows; those beyond that stay in the table but are not listed.
std::vector<VideoItem> video_list() {
    return locked([](sqlite3* h) {
        SqlStatement rows(h,
                          "SELECT id, video_title, video_desc, image_path, video_path, original, keys "
                          "FROM video ORDER BY id DESC LIMIT 100");
        std::vector<VideoItem> items;
        while (rows.step()) items.push_back(video_item_from(rows, 0));
        return items;
    });
}

SettingsMap setting_common_select() {
    return locked([](sqlite3* h) {
        // The loop reads the key at position 1 and the value at 2, so a schema step that moves the
        // columns of this table would break it.
        SqlStatement rows(h, "SELECT * FROM setting");
        SettingsMap settings;
        while (rows.step()) settings[rows.text(1)] = rows.text(2);
        return settings;
    });
}

bool setting_common_update(const SettingsList& settings) {
    for (const auto& [key, value] : settings) {
        // Each setting has its own transaction: when the third of five fails, the first two stay
        // saved. Looking up and writing share the transaction, so no other writer can add the same
        // key in between.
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

// The result is keyed by platform_tag, so of two rows with the same tag in a group the one read
// last remains. Without is_open, both open and closed accounts are returned.
AccountMap setting_account_select(qint64 gid, std::optional<int> is_open) {
    return locked([&](sqlite3* h) {
        std::string sql = kAccountColumns;
        sql +=
            is_open ? "FROM account a WHERE a.gid = ? AND a.is_open = ?" : "FROM account a WHERE a.gid = ?";
        SqlStatement rows(h, sql.c_str());
        rows.bind(gid);
        // The second placeholder exists only in the longer query, so this bind has to follow the
        // same condition.
        if (is_open) rows.bind(*is_open);
        AccountMap accounts;
        while (rows.step()) accounts[rows.text(13)] = account_from_row(rows);
        return accounts;
    });
}

std::vector<AccountEntry> account_select_all() {
    return locked([](sqlite3* h) {
        std::string sql = kAccountColumns;
        // The left join keeps accounts whose group row is missing; a plain join would drop them
        // from the list.
        sql += ", g.name FROM account a LEFT JOIN account_group g ON g.id = a.gid ORDER BY a.gid, a.id";
        SqlStatement rows(h, sql.c_str());
        std::vector<AccountEntry> entries;
        while (rows.step()) entries.push_back({rows.text(13), rows.text(14), account_from_row(rows)});
        return entries;
    });
}

bool setting_account_update(const std::vector<AccountItem>& items) {
    // Protected before the transaction: the write lock is held only for the statements.
    std::vector<QString> passwords;
    // Runs parallel to items: passwords[i] belongs to items[i], so an entry is added even for an
    // item that keeps its old password.
    for (const AccountItem& item : items) passwords.push_back(protect_password(item.password));
    in_transaction([&](sqlite3* h) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const AccountItem& item = items[i];
            // An account is identified by platform and group together, not by its username, so a
            // changed username updates the same row.
            SqlStatement row(h, "SELECT id FROM account WHERE platform_tag = ? AND gid = ?");
            row.bind(item.platform_tag).bind(item.gid);
            if (row.step()) {
                // With keep_password set, the CASE writes the stored text back unchanged, so an
                // empty password in the item does not wipe it. The flag has to be bound first, as
                // its placeholder comes before the password's.
                SqlStatement(
                    h,
                    "UPDATE account SET password = CASE WHEN ? THEN password ELSE ? END, catename = ?, "
                    "sub_catename = ?, is_original = ?, is_open = ?, username = ?, is_set_keywords = ? "
                    "WHERE id = ?")
                    .bind(item.keep_password ? 1 : 0)
                    .bind(passwords[i])
                    .bind(item.catename)
                    .bind(item.sub_catename)
                    .bind(item.is_original)
                    .bind(item.is_open)
                    .bind(item.username)
                    .bind(item.is_set_keywords)
                    .bind(row.integer(0))
                    .run();
            } else {
                // There is no earlier password to keep here, so keep_password plays no part and
                // the item's own password is stored.
                SqlStatement(h,
                             "INSERT INTO account (platform_tag, username, password, catename, sub_catename, "
                             "is_original, is_open, gid, is_set_keywords) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .bind(item.platform_tag)
                    .bind(item.username)
                    .bind(passwords[i])
                    .bind(item.catename)
                    .bind(item.sub_catename)
                    .bind(item.is_original)
                    .bind(item.is_open)
                    .bind(item.gid)
                    .bind(item.is_set_keywords)
                    .run();
            }
        }
    });
    return true;
}

void setting_account_update_cookie_expired_time(qint64 account_id, double days) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Fractions of a day are allowed and rounded to whole seconds: 1 adds 86400 and 0.5 adds
    // 43200. The result is in Unix seconds, independent of the time zone.
    const qint64 expires = now + static_cast<qint64>(std::llround(days * 24 * 3600));
    locked([&](sqlite3* h) {
        SqlStatement(h, "UPDATE account SET cookie_expired_at = ? WHERE id = ?")
            .bind(expires)
            .bind(account_id)
            .run();
    });
}

void account_cookie_expired_reset(const std::vector<qint64>& account_ids) {
    in_transaction([&](sqlite3* h) {
        // Zero is the start of Unix time and so lies before any current time. The resets share one
        // transaction, so they take effect together or not at all.
        for (qint64 id : account_ids)
            SqlStatement(h, "UPDATE account SET cookie_expired_at = 0 WHERE id = ?").bind(id).run();
    });
}

std::vector<GroupRecord> account_group_select() {
    return locked([](sqlite3* h) {
        // Without an ORDER BY the order of the groups is left to SQLite, so callers should not
        // rely on it.
        SqlStatement rows(h, "SELECT id, name FROM account_group");
        std::vector<GroupRecord> groups;
        while (rows.step()) groups.push_back({rows.integer(0), rows.text(1)});
        return groups;
    });
}

void account_group_create(const QString& name) {
    locked(
        [&](sqlite3* h) { SqlStatement(h, "INSERT INTO account_group (name) VALUES (?)").bind(name).run(); });
}

void account_group_delete(qint64 id) {
    // Both deletes share a transaction; otherwise a failure between them would leave accounts
    // pointing at a group that is gone.
    in_transaction([&](sqlite3* h) {
        SqlStatement(h, "DELETE FROM account_group WHERE id = ?").bind(id).run();
        SqlStatement(h, "DELETE FROM account WHERE gid = ?").bind(id).run();
    });
}

std::optional<QString> protection_fingerprint_select() {
    return locked([](sqlite3* h) -> std::optional<QString> {
        // The table is used as a single row with id 1; before the first update there is none and
        // the result is empty.
        SqlStatement row(h, "SELECT fingerprint FROM protection_key WHERE id = 1");
        if (row.step()) return row.text(0);
        return std::nullopt;
    });
}

void protection_fingerprint_update(const QString& fingerprint) {
    locked([&](sqlite3* h) {
        // The insert turns into an update when row 1 exists, so repeated calls replace the
        // fingerprint and do not add rows.
        SqlStatement(h,
                     "INSERT INTO protection_key (id, fingerprint) VALUES (1, ?) "
                     "ON CONFLICT (id) DO UPDATE SET fingerprint = excluded.fingerprint")
            .bind(fingerprint)
            .run();
    });
}

namespace {

// Every field has a fixed width, largest unit first, so sorting the texts also sorts the times,
// which scheduled_run_waiting relies on. There is no zone offset, and fractions of a second are
// dropped.
QString local_text(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The run keeps a full copy of its items, so a later video_delete does not change what it holds.
// Keys are a JSON array here, so unlike in the video table they may contain commas.
QString items_json(const std::vector<VideoItem>& items) {
    QJsonArray array;
    for (const VideoItem& item : items)
        array.append(QJsonObject{{"id", item.id},
                                 {"video_title", item.video_title},
                                 {"video_desc", item.video_desc},
                                 {"image_path", item.image_path},
                                 {"video_path", item.video_path},
                                 {"original", item.original},
                                 {"keys", QJsonArray::fromStringList(item.keys)}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Nothing when the text is not the list of items that scheduled_run_insert wrote.
std::optional<std::vector<VideoItem>> items_from_json(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // An empty array is refused as well, so a run stored without items reads back as damaged.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().isEmpty())
        return std::nullopt;
    std::vector<VideoItem> items;
    for (const QJsonValue& value : document.array()) {
        // One entry that is not an object rejects the whole list. A field missing from an object
        // does not: it becomes an empty text or zero.
        if (!value.isObject()) return std::nullopt;
        const QJsonObject object = value.toObject();
        VideoItem item;
        // The id passes through a double, which is exact for whole numbers up to 2^53.
        item.id = static_cast<qint64>(object.value("id").toDouble());
        item.video_title = object.value("video_title").toString();
        item.video_desc = object.value("video_desc").toString();
        item.image_path = object.value("image_path").toString();
        item.video_path = object.value("video_path").toString();
        item.original = object.value("original").toInt();
        for (const QJsonValue& key : object.value("keys").toArray()) item.keys << key.toString();
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

qint64 scheduled_run_insert(const ScheduledRun& run) {
    return locked([&](sqlite3* h) {
        SqlStatement(h,
                     "INSERT INTO scheduled_run (due_at, gid, platforms, items, pace_seconds) "
                     "VALUES (?, ?, ?, ?, ?)")
            .bind(local_text(run.due))
            .bind(run.gid)
            .bind(run.platforms.join(QLatin1Char(',')))
            .bind(items_json(run.items))
            .bind(run.pace_seconds)
            .run();
        // SQLite keeps this id per connection, and all threads share one, so it has to be read in
        // the same locked call as the insert.
        return static_cast<qint64>(sqlite3_last_insert_rowid(h));
    });
}

std::vector<ScheduledRun> scheduled_run_waiting() {
    return locked([](sqlite3* h) {
        SqlStatement rows(h,
                          "SELECT id, due_at, gid, platforms, items, pace_seconds FROM scheduled_run "
                          "WHERE started_at = '' ORDER BY due_at, id");
        std::vector<ScheduledRun> runs;
        while (rows.step()) {
            ScheduledRun run;
            run.id = rows.integer(0);
            // The text has no offset, so it is read as local time, matching local_text.
            run.due = QDateTime::fromString(rows.text(1), Qt::ISODate);
            run.gid = rows.integer(2);
            run.platforms = rows.text(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
            std::optional<std::vector<VideoItem>> items = items_from_json(rows.text(4));
            // A damaged run is still returned, with its id and whatever could be read, so the
            // caller can deal with it. The flag has to be set before items is moved from.
            run.damaged = !run.due.isValid() || !items;
            run.items = std::move(items).value_or(std::vector<VideoItem>{});
            run.pace_seconds = rows.integer(5);
            runs.push_back(std::move(run));
        }
        return runs;
    });
}

bool scheduled_run_claim(qint64 id) {
    return locked([&](sqlite3* h) {
        // Test and mark are one statement. The first claim finds started_at empty and changes one
        // row; a second finds it filled, changes none and returns false.
        SqlStatement(h, "UPDATE scheduled_run SET started_at = ? WHERE id = ? AND started_at = ''")
            .bind(local_text(QDateTime::currentDateTime()))
            .bind(id)
            .run();
        // Must stay in the same locked call, since another thread's statement on the shared
        // connection would replace the count.
        return sqlite3_changes(h) == 1;
    });
}

void scheduled_run_release(qint64 id) {
    locked([&](sqlite3* h) {
        // Does not check that the run was claimed. The due time is left alone, so the run shows up
        // again in scheduled_run_waiting at its old place.
        SqlStatement(h, "UPDATE scheduled_run SET started_at = '' WHERE id = ?").bind(id).run();
    });
}

void scheduled_run_move(qint64 id, const QDateTime& due) {
    locked([&](sqlite3* h) {
        // A run that has started keeps its time, and the caller is not told that nothing changed.
        SqlStatement(h, "UPDATE scheduled_run SET due_at = ? WHERE id = ? AND started_at = ''")
            .bind(local_text(due))
            .bind(id)
            .run();
    });
}

void scheduled_run_delete(qint64 id) {
    locked([&](sqlite3* h) {
        // The condition keeps the row of a run that was claimed first, so deleting cannot pull it
        // away from under the run.
        SqlStatement(h, "DELETE FROM scheduled_run WHERE id = ? AND started_at = ''").bind(id).run();
    });
}

namespace {

// music_from_row reads these columns by position. The text has no trailing space, so a clause
// added to it has to begin with one, as in db_music_find.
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
        // One transaction for each record: a failure part-way keeps the records already written.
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
                // The music_id comes from the caller and is not assigned here; the lookup above
                // uses it to choose between update and insert.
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

}  // namespace db
