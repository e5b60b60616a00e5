#pragma once

#include <QByteArray>
#include <QString>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// One prepared statement with its bound values; finalised on every path. Failures throw core::Error.
class SqlStatement {
  public:
    SqlStatement(sqlite3* handle, const char* sql);
    SqlStatement(sqlite3* handle, const QByteArray& sql) : SqlStatement(handle, sql.constData()) {}
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    SqlStatement& bind(const QString& value);
    SqlStatement& bind(qint64 value);
    SqlStatement& bind(int value) { return bind(static_cast<qint64>(value)); }

    // True while a row is available.
    bool step();
    void run();

    QString text(int column) const;
    qint64 integer(int column) const;

  private:
    void check(int rc);
    sqlite3* handle_;
    sqlite3_stmt* stmt_ = nullptr;
    int index_ = 0;
};

// Runs SQL text without results (pragmas, transaction control); throws core::Error.
void execute(sqlite3* handle, const char* sql);
[[noreturn]] void fail(sqlite3* handle, const std::string& what);

}  // namespace store
