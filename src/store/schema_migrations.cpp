#include "schema_migrations.h"

#include <sqlite3.h>

#include <QFile>
#include <memory>
#include <string>

#include "core/error.h"
#include "sql_statement.h"

namespace store {

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

void run_script(sqlite3* handle, const QByteArray& script) {
    char* message = nullptr;
    if (sqlite3_exec(handle, script.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw core::Error("schema script failed: " + text);
    }
}

QByteArray read_script(const QString& path) {
    QFile script(path);
    if (!script.open(QIODevice::ReadOnly))
        throw core::Error("cannot read schema script " + path.toStdString());
    return script.readAll();
}

bool has_tables(sqlite3* handle) {
    SqlStatement row(handle,
                     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                     "ESCAPE '\\'");
    return row.step() && row.integer(0) > 0;
}

// The key fingerprint table, the login checks, the publish ledger and the scheduled runs: the tables that
// release 1.0.0 added on open, to new stores and to stores made before them alike. Scheduled runs keep their
// items as they were when scheduled; their due time is local wall-clock text, which also sorts by time.
constexpr const char* kKeysAndChecks =
    "CREATE TABLE IF NOT EXISTS protection_key ("
    " id INTEGER PRIMARY KEY CHECK (id = 1), fingerprint TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS login_check ("
    " account_id INTEGER PRIMARY KEY, state TEXT NOT NULL, checked_at INTEGER NOT NULL);";
// The ledger keeps what it published in the record, so an item removed from the task list or an account
// edited later still shows and can be published again as it was.
constexpr const char* kLedger =
    "CREATE TABLE IF NOT EXISTS publish_run ("
    " id INTEGER PRIMARY KEY, started_at INTEGER NOT NULL, gid INTEGER NOT NULL,"
    " group_name TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS publish_record ("
    " id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, gid INTEGER NOT NULL,"
    " group_name TEXT NOT NULL DEFAULT '', platform_tag TEXT NOT NULL, account_id INTEGER NOT NULL,"
    " account_name TEXT NOT NULL DEFAULT '', video_id INTEGER NOT NULL DEFAULT 0,"
    " video_title TEXT NOT NULL DEFAULT '', video_desc TEXT NOT NULL DEFAULT '',"
    " video_path TEXT NOT NULL DEFAULT '', image_path TEXT NOT NULL DEFAULT '',"
    " original INTEGER NOT NULL DEFAULT 0, keys TEXT NOT NULL DEFAULT '',"
    " state TEXT NOT NULL, step TEXT NOT NULL DEFAULT '', past_submit INTEGER NOT NULL DEFAULT 0,"
    " reason TEXT NOT NULL DEFAULT '', evidence TEXT NOT NULL DEFAULT '', updated_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS publish_record_by_run ON publish_record (run_id);"
    "CREATE INDEX IF NOT EXISTS publish_record_by_time ON publish_record (updated_at, id);"
    "CREATE INDEX IF NOT EXISTS publish_record_by_video ON publish_record (video_id);"
    "CREATE INDEX IF NOT EXISTS publish_record_by_account ON publish_record (account_id, updated_at);";
constexpr const char* kScheduledRuns =
    "CREATE TABLE IF NOT EXISTS scheduled_run ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, due_at TEXT NOT NULL, gid INTEGER NOT NULL,"
    " platforms TEXT NOT NULL, items TEXT NOT NULL, pace_seconds INTEGER NOT NULL DEFAULT 0,"
    " started_at TEXT NOT NULL DEFAULT '');";

int version_of(sqlite3* handle) {
    SqlStatement row(handle, "PRAGMA user_version");
    return row.step() ? static_cast<int>(row.integer(0)) : 0;
}

}  // namespace

std::vector<SchemaStep> schema_steps(const QString& base_script_path) {
    return {
        {1, "the tables of release 1.0.0",
         [base_script_path](sqlite3* h) {
             // Only a store without tables gets the base script: one of 1.0.0 has them already, and a file
             // holding someone else's tables is not made to look like a store.
             if (!has_tables(h)) run_script(h, read_script(base_script_path));
             for (const char* tables : {kKeysAndChecks, kLedger, kScheduledRuns}) run_script(h, tables);
         }},
    };
}

const char* ledger_tables_sql() {
    return kLedger;
}

int latest_schema_version(const std::vector<SchemaStep>& steps) {
    return steps.empty() ? 0 : steps.back().version;
}

int stored_schema_version(const QString& db_path) {
    sqlite3* handle = nullptr;
    const int opened =
        sqlite3_open_v2(QFile::encodeName(db_path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owned(handle, &sqlite3_close);
    if (opened != SQLITE_OK)
        throw core::Error("cannot read the store " + db_path.toStdString() + ": " +
                          (handle ? sqlite3_errmsg(handle) : "out of memory"));
    return version_of(handle);
}

void migrate(sqlite3* handle, const std::vector<SchemaStep>& steps) {
    for (const SchemaStep& step : steps) {
        // IMMEDIATE, and the version read inside: a second copy that migrated first is waited for, not
        // redone.
        execute(handle, "BEGIN IMMEDIATE");
        try {
            if (version_of(handle) < step.version) {
                step.apply(handle);
                execute(handle, ("PRAGMA user_version = " + std::to_string(step.version)).c_str());
            }
            execute(handle, "COMMIT");
        } catch (core::Error& failure) {
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            failure.add_log_detail("in schema step " + std::to_string(step.version) + ": " + step.what);
            throw;
        } catch (...) {
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

QString back_up_store(sqlite3* handle, const QString& db_path, int version) {
    const QString backup = db_path + QStringLiteral(".v%1.bak").arg(version);
    QFile::remove(backup);
    // Made empty and owner only first: the copy holds the protected passwords too, and VACUUM INTO fills an
    // empty file with the file's own mode.
    QFile made(backup);
    if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        throw core::Error("cannot create the store backup " + backup.toStdString() + ": " +
                          made.errorString().toStdString());
    made.close();
    try {
        SqlStatement(handle, "VACUUM INTO ?").bind(backup).run();
    } catch (...) {
        QFile::remove(backup);
        throw;
    }
    return backup;
}

void keep_owner_only(const QString& db_path) {
    for (const char* suffix : {"", "-wal", "-shm"})
        if (QFile::exists(db_path + suffix)) QFile::setPermissions(db_path + suffix, kOwnerOnly);
}

}  // namespace store
