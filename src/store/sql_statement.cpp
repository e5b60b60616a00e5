/*
 * Wraps SQLite's C calls so that each error code becomes an exception. A statement is prepared in
 * the constructor, takes its values through chained bind calls from left to right, and is then
 * stepped for rows or run to its end. Errors pass through throw_store_error, which picks the
 * exception type from the handle's last error code.
 */
#include "sql_statement.h"

#include <sqlite3.h>

#include <string>

#include "core/error.h"
#include "store_busy.h"

namespace store {

namespace {

// A lock held elsewhere is told apart from a fault, so a caller may try the same write again later.
[[noreturn]] void throw_store_error(sqlite3* handle, const std::string& message) {
    // The low byte is the primary code: an extended code such as 517 (SQLITE_BUSY_SNAPSHOT) gives
    // 5, SQLITE_BUSY.
    const int code = handle ? (sqlite3_errcode(handle) & 0xff) : SQLITE_OK;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw StoreBusy(message);
    throw core::Error(message);
}

}  // namespace

void fail(sqlite3* handle, const std::string& what) {
    throw_store_error(handle, what + ": " + (handle ? sqlite3_errmsg(handle) : "no database"));
}

void execute(sqlite3* handle, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &message) == SQLITE_OK) return;
    // Copied before the free below, because the thrown text must outlive SQLite's buffer.
    const std::string text = message ? message : sqlite3_errmsg(handle);
    sqlite3_free(message);
    throw_store_error(handle, std::string(sql) + ": " + text);
}

SqlStatement::SqlStatement(sqlite3* handle, const char* sql) : handle_(handle) {
    // SQLite leaves stmt_ null when preparing fails, so nothing leaks although the destructor does
    // not run after this throw.
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(handle, sql);
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(stmt_);
}

SqlStatement& SqlStatement::bind(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // Parameters count from 1, hence the increment before use. SQLITE_TRANSIENT makes SQLite copy
    // the bytes, since utf8 is gone when this returns.
    check(sqlite3_bind_text(stmt_, ++index_, utf8.constData(), static_cast<int>(utf8.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

SqlStatement& SqlStatement::bind(qint64 value) {
    check(sqlite3_bind_int64(stmt_, ++index_, value));
    return *this;
}

bool SqlStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(handle_, sqlite3_sql(stmt_));
}

void SqlStatement::run() {
    while (step()) {
    }
}

QString SqlStatement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // An SQL NULL comes back as a null QString. The byte count is asked for after the text, so it
    // measures the UTF-8 form.
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, column)) : QString();
}

qint64 SqlStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

void SqlStatement::check(int rc) {
    if (rc != SQLITE_OK) fail(handle_, "bind");
}

}  // namespace store
