#pragma once

#include <QString>
#include <QTemporaryDir>
#include <map>

namespace test_support {

// A throw-away executable folder: static/ copied from the sources, chromedriver linked, hosts.json of the
// test's own, the program's paths pointed here and db.db opened from the delivered schema.
class TestAppDir {
  public:
    explicit TestAppDir(bool open_database = true);
    ~TestAppDir();
    TestAppDir(const TestAppDir&) = delete;
    TestAppDir& operator=(const TestAppDir&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }
    // Points every outside address at this base (for example http://127.0.0.1:PORT); extra keys override.
    void write_hosts(const QString& base, const std::map<QString, QString>& overrides = {});

  private:
    QTemporaryDir dir_;
    QString previous_home_;
};

// What start-up has done by the time it builds the window: the data folders exist and are settings.
struct StartedAppDir : TestAppDir {
    StartedAppDir();
};

QString source_dir();
// Bytes of a file, empty when it cannot be read.
QByteArray read_bytes(const QString& path);

}  // namespace test_support
