#include "db.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "core/error.h"
#include "core/log.h"
#include "core/os.h"
#include "db_access.h"
#include "ledger.h"
#include "schema_migrations.h"
#include "sql_statement.h"
#include "store_too_new.h"

namespace store {

namespace {

// Long enough for another writer's statement to finish, short enough for a click to get its answer.
constexpr int kBusyTimeoutMs = 5000;

std::unique_ptr<DB> the_db;

sqlite3* open_file(const QString& path) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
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
    const QString building = db_path + QStringLiteral(".creating");
    QFile::remove(building);
    QFile made(building);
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
    sqlite3_close(handle);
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
    bool blank = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        blank = sqlite3_prepare_v2(
                    handle,
                    "SELECT count(*) FROM sqlite_master "
                    "WHERE name NOT IN ('protection_key', 'login_check', 'scheduled_run', 'sqlite_sequence') "
                    "AND name NOT LIKE 'publish\\_%' ESCAPE '\\'",
                    -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 0;
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return blank;
}

// Keeps the blank store, with its journal files, under a dated name beside it.
void set_aside(const QString& db_path) {
    const QString kept = db_path + QStringLiteral(".empty-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (!QFile::exists(db_path + suffix)) continue;
        QFile::remove(kept + suffix);
        if (!QFile::rename(db_path + suffix, kept + suffix))
            throw core::Error("cannot move the empty database aside to " + (kept + suffix).toStdString());
    }
}

}  // namespace

void DB::open(const QString& db_path, const QString& schema_path) {
    const std::vector<SchemaStep> steps = schema_steps(schema_path);
    if (QFile::exists(db_path) && never_set_up(db_path)) set_aside(db_path);
    if (!QFile::exists(db_path)) create_database(db_path, steps);
    // Before the store is opened for writing: a newer program's store is left exactly as it is.
    const int found = stored_schema_version(db_path);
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
            const QString backup = back_up_store(handle, db_path, found);
            migrate(handle, steps);
            logger::info(QStringLiteral("store schema %1 brought to %2, the earlier store kept as %3")
                             .arg(found)
                             .arg(latest)
                             .arg(backup));
        }
        if (const QString ledger = check_ledger_tables(handle); !ledger.isEmpty()) notices << ledger;
    } catch (...) {
        sqlite3_close(handle);
        throw;
    }
    the_db.reset(new DB(handle));
    the_db->notices_ = std::move(notices);
}

DB& DB::instance() {
    if (!the_db) throw core::Error("the database is not open");
    return *the_db;
}

void DB::close() {
    the_db.reset();
}

DB::~DB() {
    sqlite3_close(handle_);
}

}  // namespace store
