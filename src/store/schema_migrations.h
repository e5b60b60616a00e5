#pragma once

#include <QString>
#include <functional>
#include <vector>

struct sqlite3;

// The store's schema as numbered steps; SQLite's user_version holds the last step a store has had.
namespace store {

struct SchemaStep {
    int version;
    const char* what;  // for the log
    std::function<void(sqlite3*)> apply;
};

// Every step in order. Step 1 is the schema of release 1.0.0: the base script (static/ins.sql) and the
// bookkeeping tables that release made on open. A change of the tables is a new step at the end, never an
// edit of an earlier step or of the base script.
std::vector<SchemaStep> schema_steps(const QString& base_script_path);

// The publish ledger's tables and indexes as the schema has them now, to make them anew.
const char* ledger_tables_sql();

// The version this program writes: the number of the last step.
int latest_schema_version(const std::vector<SchemaStep>& steps);

// The version of the store file, read through a read-only connection so that nothing is written to a store
// this program may not know. Throws core::Error.
int stored_schema_version(const QString& db_path);

// Runs the steps above the store's version in order, each with its version number in a transaction of its
// own: a failed step leaves the store as the step before left it. Throws core::Error.
void migrate(sqlite3* handle, const std::vector<SchemaStep>& steps);

// A consistent copy of the open store beside it, "<db_path>.v<version>.bak", readable by the owner only;
// an older copy of the same version is replaced. Returns its path. Throws core::Error.
QString back_up_store(sqlite3* handle, const QString& db_path, int version);

// The store and its journal files, readable by the owner only (they hold the protected passwords).
void keep_owner_only(const QString& db_path);

}  // namespace store
