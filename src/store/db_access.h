#pragma once

#include <sqlite3.h>

#include <mutex>

#include "db.h"
#include "sql_statement.h"

namespace store {

// A task item from seven columns from the first on: id, title, description, cover, video, original, topics.
VideoItem video_item_from(const SqlStatement& rows, int first);

// Each call holds the store's lock for its statement, its fetch and its commit (autocommit).
template <typename Fn>
auto locked(Fn&& fn) {
    DB& store = DB::instance();
    std::lock_guard guard(store.lock());
    return fn(store.handle());
}

// Several statements written together or not at all. IMMEDIATE takes the write lock before the first
// statement, so a writer in another process is waited for instead of failing between the statements.
template <typename Fn>
void in_transaction(Fn&& fn) {
    locked([&](sqlite3* h) {
        execute(h, "BEGIN IMMEDIATE");
        try {
            fn(h);
            execute(h, "COMMIT");
        } catch (...) {
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    });
}

}  // namespace store
