#pragma once

#include <QString>
#include <QStringList>

namespace test_support {

// A store file of the test's own, reached through a connection apart from the program's.
class StoreFile {
  public:
    explicit StoreFile(QString path) : path_(std::move(path)) {}

    // Writes the store from an SQL dump under tests/fixtures/ (a store as an earlier release left it).
    void load_dump(const QString& fixture_name) const;
    // Runs statements; false when SQLite refuses them.
    bool exec(const QString& sql) const;
    // Every row of a query, its columns joined by '|'; empty when the query fails.
    QStringList rows(const QString& sql) const;
    int schema_version() const;
    // Tables with their columns and indexes, one line each, to compare two stores' schemas.
    QStringList schema() const;

    const QString& path() const { return path_; }

  private:
    QString path_;
};

// The mode bits of a file (0600 for owner only), or -1 when it is missing.
int file_mode(const QString& path);

}  // namespace test_support
