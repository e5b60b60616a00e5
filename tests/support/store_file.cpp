/*
 * Lets a test fill, query and compare an SQLite file. Each exec() or rows() call opens its own
 * connection and closes it on return, so no connection state, such as an open transaction, carries
 * over from one call to the next. The other database methods are built on these two.
 */
#include "store_file.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <memory>
#include <stdexcept>

#include "app_dir.h"

namespace test_support {

namespace {

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

// sqlite3_open() hands out a handle even for most failures, so it is owned and closed in either
// case; the error then shows in the first statement run on it.
Connection connect(const QString& path) {
    sqlite3* handle = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &handle);
    return Connection(handle, &sqlite3_close);
}

}  // namespace

void StoreFile::load_dump(const QString& fixture_name) const {
    const QByteArray dump = read_bytes(source_dir() + QStringLiteral("/tests/fixtures/") + fixture_name);
    // SQLite accepts an empty text as a success, so an empty dump has to be refused separately.
    if (dump.isEmpty() || !exec(QString::fromUtf8(dump)))
        throw std::runtime_error("cannot load the fixture " + fixture_name.toStdString());
}

bool StoreFile::exec(const QString& sql) const {
    Connection handle = connect(path_);
    return sqlite3_exec(handle.get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

QStringList StoreFile::rows(const QString& sql) const {
    Connection handle = connect(path_);
    sqlite3_stmt* statement = nullptr;
    QStringList found;
    if (sqlite3_prepare_v2(handle.get(), sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return found;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
        found << columns.join(QLatin1Char('|'));
    }
    // sqlite3_close() refuses a connection that still has statements, so this must come before
    // handle goes out of scope.
    sqlite3_finalize(statement);
    return found;
}

int StoreFile::schema_version() const {
    const QStringList version = rows(QStringLiteral("PRAGMA user_version"));
    // A new database answers 0, so -1 stands apart as a failed query.
    return version.isEmpty() ? -1 : version[0].toInt();
}

QStringList StoreFile::schema() const {
    QStringList lines = rows(QStringLiteral(
        "SELECT m.name, c.name, c.type, c.\"notnull\", ifnull(c.dflt_value, ''), c.pk FROM sqlite_master m "
        "JOIN pragma_table_info(m.name) c WHERE m.type = 'table' ORDER BY m.name, c.cid"));
    // The backslash makes the underscore literal, so the pattern drops SQLite's own
    // sqlite_autoindex_ entries but would keep an index named sqliteX.
    lines << rows(
        QStringLiteral("SELECT 'index', name, tbl_name FROM sqlite_master WHERE type = 'index' "
                       "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    return lines;
}

int file_mode(const QString& path) {
    struct stat facts {};
    if (::stat(QFile::encodeName(path).constData(), &facts) != 0) return -1;
    // The mask drops the file type: a regular file with 0100600 gives 0600.
    return static_cast<int>(facts.st_mode & 07777);
}

}  // namespace test_support
