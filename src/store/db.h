#pragma once

#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

#include "records.h"

struct sqlite3;

namespace store {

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

}  // namespace store

// The tables, each in a header of its own; here for the callers that use several.
#include "accounts.h"
#include "music.h"
#include "schedule.h"
#include "settings.h"
#include "tasks.h"
