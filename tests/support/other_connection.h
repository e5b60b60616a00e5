#pragma once

#include <sqlite3.h>

#include <QFile>
#include <QString>
#include <stdexcept>
#include <string>

namespace test_support {

// A second connection to a database file, as another copy of the program or a database tool would hold.
class OtherConnection {
  public:
    explicit OtherConnection(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &handle_);
    }
    ~OtherConnection() { sqlite3_close(handle_); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    void exec(const char* sql) {
        if (sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("statement failed: ") + sql);
    }

    // The first column of the first row `sql` gives, as text; empty when there is no row.
    QString text(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("statement failed: ") + sql);
        QString value;
        if (sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return value;
    }

  private:
    sqlite3* handle_ = nullptr;
};

}  // namespace test_support
