/*
 * Builds a disposable program folder and points the process at it through global state: the HOME
 * variable, the application path, the loaded hosts and the open database. The constructor fills
 * the folder before it redirects the paths and opens the database last; the destructor undoes the
 * redirection. Because that state belongs to the whole process, a newer instance takes over from
 * an older one that is still alive.
 */
#include "app_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "core/hosts.h"
#include "core/paths.h"
#include "store/db.h"
#include "store/first_start.h"

namespace test_support {

namespace {

// The part of each path after `from` keeps its leading slash, so with `from` /src/static the file
// /src/static/a/b.sql lands at `to` plus /a/b.sql. Empty folders are not copied, since the walk
// lists files only.
void copy_tree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
}

}  // namespace

QString source_dir() {
    return QStringLiteral(ZADEVIV_SOURCE_DIR);
}

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestAppDir::TestAppDir(bool open_database) {
    copy_tree(source_dir() + QStringLiteral("/static"), dir_.path() + QStringLiteral("/static"));
    // The walk above skips empty folders, so these two are made explicitly; the chromedriver link
    // below needs the second.
    QDir().mkpath(dir_.path() + QStringLiteral("/static/cookies"));
    QDir().mkpath(dir_.path() + QStringLiteral("/static/extensions"));
    const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    if (!driver.isEmpty())
        QFile::link(driver, dir_.path() + QStringLiteral("/static/extensions/chromedriver"));
    // The data folder goes under the home folder; keep it inside this folder.
    previous_home_ = qEnvironmentVariable("HOME");
    QDir().mkpath(dir_.path() + QStringLiteral("/home"));
    qputenv("HOME", (dir_.path() + QStringLiteral("/home")).toUtf8());
    locations::set_app_path_for_tests(dir_.path());
    write_hosts(QStringLiteral("http://127.0.0.1:9"));
    if (open_database)
        store::DB::open(dir_.path() + QStringLiteral("/db.db"),
                        dir_.path() + QStringLiteral("/static/ins.sql"));
}

TestAppDir::~TestAppDir() {
    // The members are destroyed after this body, so the database is closed while its temporary
    // folder still exists.
    store::DB::close();
    locations::set_app_path_for_tests({});
    qputenv("HOME", previous_home_.toUtf8());
    hosts::reload();
}

void TestAppDir::write_hosts(const QString& base, const std::map<QString, QString>& overrides) {
    QFile delivered(source_dir() + QStringLiteral("/static/hosts.json"));
    delivered.open(QIODevice::ReadOnly);
    // Starting from the delivered file on each call keeps its full set of keys and drops the
    // overrides of an earlier call.
    nlohmann::json hosts = nlohmann::json::parse(delivered.readAll().toStdString());
    for (auto& [key, value] : hosts.items()) value = base.toStdString();
    for (const auto& [key, value] : overrides) hosts[key.toStdString()] = value.toStdString();
    QFile own(dir_.path() + QStringLiteral("/static/hosts.json"));
    own.open(QIODevice::WriteOnly | QIODevice::Truncate);
    own.write(QByteArray::fromStdString(hosts.dump(2)));
    // Closing flushes the text to disk before the reload that follows.
    own.close();
    hosts::reload();
}

StartedAppDir::StartedAppDir() {
    store::work_ready();
}

}  // namespace test_support
