// The Debian package made from this build's binaries, unpacked with dpkg -x into a folder of its own (nothing
// is installed on the machine) and started from there, read only, the way an installed copy runs.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <memory>
#include <set>

#include "core/constants.h"
#include "store/db.h"
#include "support/app_dir.h"
#include "support/qt_helpers.h"
#include "support/store_file.h"

namespace {

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs a program to its end and gives its exit status (-1 when it crashed or hung) and its output.
Outcome run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    Outcome result;
    const bool ended = process.waitForFinished(10 * 60 * 1000);
    if (!ended) process.kill();
    process.waitForFinished();
    if (ended && process.exitStatus() == QProcess::NormalExit) result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

std::string shown(const Outcome& run) {
    return (run.out + run.err).toStdString();
}

// The value of each "Key: value" line (control fields) or "Key=value" line (desktop entry).
std::map<QString, QString> fields(const QString& text, QChar separator) {
    std::map<QString, QString> found;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(separator);
        if (at > 0) found.emplace(line.left(at).trimmed(), line.mid(at + 1).trimmed());
    }
    return found;
}

// Package names of a Depends field, versions and alternatives taken apart.
std::set<QString> package_names(const QString& depends) {
    std::set<QString> names;
    for (const QString& clause : depends.split(QLatin1Char(',')))
        for (const QString& alternative : clause.split(QLatin1Char('|')))
            names.insert(alternative.trimmed().section(QLatin1Char(' '), 0, 0));
    return names;
}

// Every path under the folder with its size, to see that nothing was added or changed.
QStringList listing(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

class PackageTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        const Outcome packed = run(
            QStringLiteral("cpack"),
            {"-G", "DEB", "--config", ZADEVIV_BUILD_ROOT "/CPackConfig.cmake", "-B", dir_->filePath("out")});
        const QStringList debs = QDir(dir_->filePath("out")).entryList({"*.deb"}, QDir::Files);
        if (packed.status != 0 || debs.size() != 1) {
            failure_ = "cpack made no package: " + shown(packed);
            return;
        }
        deb_ = dir_->filePath("out/" + debs[0]);
        const Outcome unpacked = run(QStringLiteral("dpkg"), {"-x", deb_, root()});
        if (unpacked.status != 0) failure_ = "dpkg -x failed: " + shown(unpacked);
    }
    static void TearDownTestSuite() {
        run(QStringLiteral("chmod"), {"-R", "u+w", root()});
        dir_.reset();
    }
    void SetUp() override { ASSERT_TRUE(failure_.empty()) << failure_; }

    static QString root() { return dir_->filePath("root"); }
    static QString installed(const QString& relative) { return root() + QLatin1Char('/') + relative; }
    static QString control_field(const QString& name) {
        return fields(run(QStringLiteral("dpkg-deb"), {"-I", deb_}).out, QLatin1Char(':'))[name];
    }

    static std::unique_ptr<QTemporaryDir> dir_;
    static QString deb_;
    static std::string failure_;
};

std::unique_ptr<QTemporaryDir> PackageTest::dir_;
QString PackageTest::deb_;
std::string PackageTest::failure_;

TEST_F(PackageTest, ControlNamesTheLibrariesTheProgramsItDrivesAndTheFonts) {
    const std::set<QString> depends = package_names(control_field("Depends"));

    for (const char* name : {"chromium", "chromium-driver", "ffmpeg", "yt-dlp", "fonts-noto-cjk",
                             "fonts-noto-color-emoji", "libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                             "libcurl4", "libsodium23", "libsqlite3-0", "libgumbo1", "libssl3"})
        EXPECT_TRUE(depends.count(QString::fromLatin1(name)))
            << name << " not in " << control_field("Depends").toStdString();
    EXPECT_EQ(control_field("Package"), QStringLiteral("zadeviv"));
    EXPECT_EQ(control_field("Section"), QStringLiteral("video"));
}

TEST_F(PackageTest, BothProgramsPrintThePackagesVersion) {
    const QString version = control_field("Version");
    const QString architecture = run(QStringLiteral("dpkg"), {"--print-architecture"}).out.trimmed();

    EXPECT_EQ(QFileInfo(deb_).fileName(), QStringLiteral("zadeviv_%1_%2.deb").arg(version, architecture));
    struct Case {
        const char* program;
        const char* name;
    };
    for (const Case& c :
         {Case{"opt/zadeviv/zadeviv", "zadeviv"}, Case{"opt/zadeviv/zadeviv-process", "zadeviv-process"}}) {
        const Outcome asked = run(installed(c.program), {"--version"});
        EXPECT_EQ(asked.status, 0) << shown(asked);
        EXPECT_EQ(asked.out, QStringLiteral("%1 %2\n").arg(c.name, version)) << c.program;
    }
}

TEST_F(PackageTest, ThePathHoldsBothProgramsWithTheirManPages) {
    for (const char* program : {"zadeviv", "zadeviv-process"}) {
        SCOPED_TRACE(program);
        const QString name = QString::fromLatin1(program);
        EXPECT_EQ(QFileInfo(installed("usr/bin/" + name)).symLinkTarget(), "/opt/zadeviv/" + name);
        EXPECT_TRUE(QFileInfo(installed("opt/zadeviv/" + name)).isExecutable());
        const Outcome page =
            run(QStringLiteral("gzip"), {"-dc", installed("usr/share/man/man1/" + name + ".1.gz")});
        ASSERT_EQ(page.status, 0) << shown(page);
        EXPECT_TRUE(page.out.contains(".TH " + name.toUpper() + " \"1\""))
            << page.out.left(400).toStdString();
        // man itself finds nothing to warn about in the page.
        const Outcome checked =
            run(QStringLiteral("sh"), {"-c",
                                       "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \"$0\" "
                                       ">/dev/null",
                                       installed("usr/share/man/man1/" + name + ".1.gz")});
        EXPECT_EQ(checked.status, 0) << shown(checked);
        EXPECT_EQ(checked.err, QString()) << shown(checked);
    }
    EXPECT_EQ(QFileInfo(installed("opt/zadeviv/static/extensions/chromedriver")).symLinkTarget(),
              QStringLiteral("/usr/bin/chromedriver"));

    const Outcome page =
        run(QStringLiteral("gzip"), {"-dc", installed("usr/share/man/man1/zadeviv-process.1.gz")});
    // Every option of --help is in the page.
    for (const char* option : {"crop", "wm\\-pos", "music\\-volume", "print\\-command"})
        EXPECT_TRUE(page.out.contains(QStringLiteral("\\-\\-") + QString::fromLatin1(option))) << option;
    EXPECT_TRUE(page.out.contains(QStringLiteral("左上 右上 左下 右下"))) << page.out.toStdString();
}

// The software centres' entry passes their validator, names the program as the menu does and announces the
// package's own version as its newest release.
TEST_F(PackageTest, SoftwareCentresFindAValidEntryForThisRelease) {
    const QString metainfo = installed("usr/share/metainfo/cn.velmora.zadeviv.metainfo.xml");
    const Outcome validated =
        run(QStringLiteral("appstreamcli"), {"validate", "--no-net", "--pedantic", metainfo});
    EXPECT_EQ(validated.status, 0) << shown(validated);

    const QString text = QString::fromUtf8(test_support::read_bytes(metainfo));
    EXPECT_TRUE(
        text.contains(QStringLiteral("<name xml:lang=\"zh_CN\">") + config::WINDOW_TITLE + "</name>"));
    const QRegularExpressionMatch newest =
        QRegularExpression(QStringLiteral("<release version=\"([^\"]+)\" date=\"(\\d{4}-\\d\\d-\\d\\d)\""))
            .match(text);
    ASSERT_TRUE(newest.hasMatch()) << text.toStdString();
    EXPECT_EQ(newest.captured(1), control_field("Version"));
    const QRegularExpressionMatch launched =
        QRegularExpression(QStringLiteral("<launchable type=\"desktop-id\">([^<]+)</launchable>"))
            .match(text);
    EXPECT_TRUE(QFile::exists(installed("usr/share/applications/" + launched.captured(1))))
        << text.toStdString();
}

// The stack traces the log keeps name sources the way the checkout does, never by the build machine's
// folders.
TEST_F(PackageTest, TheProgramsCarryNoBuildMachinePaths) {
    for (const char* program : {"opt/zadeviv/zadeviv", "opt/zadeviv/zadeviv-process"}) {
        const QByteArray binary = test_support::read_bytes(installed(program));
        ASSERT_FALSE(binary.isEmpty()) << program;
        EXPECT_FALSE(binary.contains(QByteArray(ZADEVIV_SOURCE_DIR "/"))) << program;
        EXPECT_TRUE(binary.contains("src/core/")) << program;
    }
}

// Running installs what the program needs to build and run and nothing the tests alone use; the test
// command installs the tools as well.
TEST_F(PackageTest, RunningsSetUpListHoldsNoTestTool) {
    auto list = [](const char* name) {
        std::set<QString> packages;
        const QString text = QString::fromUtf8(test_support::read_bytes(
            QStringLiteral(ZADEVIV_SOURCE_DIR "/scripts/packages/") + name + ".list"));
        for (const QString& line : text.split(QLatin1Char('\n')))
            for (const QString& package :
                 line.section(QLatin1Char('#'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                packages.insert(package);
        return packages;
    };
    const std::set<QString> running = list("run");
    std::set<QString> testing = list("package");
    testing.merge(list("test"));

    for (const char* tool : {"clang-format", "libgtest-dev", "libgmock-dev", "libcpp-httplib-dev", "lintian",
                             "help2man", "default-jre-headless", "appstream", "xvfb", "desktop-file-utils"}) {
        EXPECT_FALSE(running.count(tool)) << tool << " is in running's list";
        EXPECT_TRUE(testing.count(tool)) << tool << " is in no test list";
    }
    // The programs and fonts the installed program depends on, running installs too.
    const std::set<QString> depends = package_names(control_field("Depends"));
    for (const char* needed :
         {"chromium", "chromium-driver", "ffmpeg", "yt-dlp", "fonts-noto-cjk", "fonts-noto-color-emoji"}) {
        ASSERT_TRUE(depends.count(needed)) << needed;
        EXPECT_TRUE(running.count(needed)) << needed << " is not in running's list";
    }

    // The README's run command asks for running's list alone, the test command for all three.
    auto set_up_line = [](const char* script) {
        const QString text = QString::fromUtf8(
            test_support::read_bytes(QStringLiteral(ZADEVIV_SOURCE_DIR "/scripts/") + script));
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("scripts/setup.sh"))) return line;
        return QString();
    };
    EXPECT_EQ(set_up_line("run.sh"), QStringLiteral("scripts/setup.sh run"));
    EXPECT_EQ(set_up_line("test.sh"), QStringLiteral("scripts/setup.sh run package test"));
}

TEST_F(PackageTest, TheMenuEntryIsValidAndFindsTheProgramAndItsIcons) {
    const QString entry = installed("usr/share/applications/zadeviv.desktop");
    const Outcome validated = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validated.status, 0) << shown(validated);
    EXPECT_EQ(shown(validated), "");

    std::map<QString, QString> keys =
        fields(QString::fromUtf8(test_support::read_bytes(entry)), QLatin1Char('='));
    EXPECT_EQ(keys["Name[zh_CN]"], config::WINDOW_TITLE);
    EXPECT_TRUE(keys["Categories"].split(QLatin1Char(';')).contains(QStringLiteral("AudioVideo")));
    EXPECT_TRUE(QFileInfo(installed(keys["Exec"].mid(1))).isExecutable()) << keys["Exec"].toStdString();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(installed(
            QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(keys["Icon"])));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
}

TEST_F(PackageTest, LintianFindsNothingLeftUnexplained) {
    // Overridden tags (each with its reason in packaging/lintian-overrides) do not count.
    const Outcome checked = run(QStringLiteral("lintian"), {"--fail-on", "error,warning", deb_});
    EXPECT_EQ(checked.status, 0) << shown(checked);
}

// The program as unpacked, started with a home of its own; every outside address it could reach points at a
// closed loopback port.
class InstalledCopy {
  public:
    InstalledCopy(QString program, QString home) : program_(std::move(program)), home_(std::move(home)) {
        QDir().mkpath(user_folder());
        QFile::setPermissions(user_folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QString hosts =
            QString::fromUtf8(test_support::read_bytes(QFileInfo(program_).path() + "/static/hosts.json"));
        hosts.replace(QRegularExpression(QStringLiteral("\"https?://[^\"]*\"")),
                      QStringLiteral("\"http://127.0.0.1:9\""));
        QFile file(user_folder() + "/hosts.json");
        if (file.open(QIODevice::WriteOnly)) file.write(hosts.toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    std::unique_ptr<QProcess> start() const {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) env.remove(name);
        env.insert("HOME", home_);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(home_);
        program->start(program_, {});
        EXPECT_TRUE(program->waitForStarted());
        return program;
    }

    // Starts the program and waits until it has made the data folder (which the test has not made) and stored
    // it; the window is built right after, and a fault there would end it. The store is read apart from the
    // program's code, so the test never migrates it itself.
    std::unique_ptr<QProcess> start_until_stored(const QString& data_folder) const {
        std::unique_ptr<QProcess> program = start();
        const test_support::StoreFile store_file(store());
        const bool stored = test_support::wait_until([&] {
            return QDir(data_folder).exists() && QFile::exists(store()) &&
                   store_file.rows("SELECT value FROM setting WHERE key = 'zadeviv_data'") ==
                       QStringList{data_folder};
        });
        EXPECT_TRUE(stored) << program->readAllStandardError().toStdString();
        QThread::msleep(300);
        EXPECT_EQ(program->state(), QProcess::Running) << program->readAllStandardError().toStdString();
        return program;
    }

    QString home() const { return home_; }
    QString user_folder() const { return home_ + "/.local/share/zadeviv"; }
    QString store() const { return user_folder() + "/db.db"; }
    QString schema() const { return QFileInfo(program_).path() + "/static/ins.sql"; }

  private:
    QString program_;
    QString home_;
};

void stop(QProcess& program) {
    program.kill();
    program.waitForFinished();
}

// Every file under the folder whose mode is not owner-only read and write, with its mode.
QStringList not_owner_only(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (test_support::file_mode(path) != 0600)
            found << path + QStringLiteral(" %1").arg(test_support::file_mode(path), 0, 8);
    }
    return found;
}

// Started from its read-only folder, the program keeps the operator's files in the user's data folder, owner
// only, and their videos in the user's videos folder; a second start finds its store there and keeps the data
// folder the operator chose.
TEST_F(PackageTest, AReadOnlyInstallationKeepsTheOperatorsFilesInTheUserDataFolder) {
    ASSERT_EQ(run(QStringLiteral("chmod"), {"-R", "a-w", installed("opt/zadeviv")}).status, 0);
    const QStringList program_files = listing(installed("opt"));
    const InstalledCopy copy(installed("opt/zadeviv/zadeviv"), dir_->filePath("home"));

    stop(*copy.start_until_stored(copy.home() + "/Videos"));

    for (const char* name : {"db.db", "hosts.json", "publishing.json", "log"})
        EXPECT_TRUE(QFileInfo::exists(copy.user_folder() + "/" + name)) << name;
    // Copied from the installation, and the operator's to edit.
    EXPECT_EQ(test_support::read_bytes(copy.user_folder() + "/publishing.json"),
              test_support::read_bytes(installed("opt/zadeviv/static/publishing.json")));
    EXPECT_TRUE(QFile::permissions(copy.user_folder() + "/publishing.json") & QFile::WriteOwner);
    EXPECT_TRUE(QDir(copy.home() + "/Videos/music").exists());
    EXPECT_EQ(not_owner_only(copy.user_folder()), QStringList());
    EXPECT_EQ(listing(installed("opt")), program_files);

    // What only this store holds: a group, and a data folder the operator chose.
    store::DB::open(copy.store(), copy.schema());
    store::account_group_create(QStringLiteral("组一"));
    store::setting_common_update({{QStringLiteral("zadeviv_data"), copy.home() + "/chosen"}});
    store::DB::close();

    stop(*copy.start_until_stored(copy.home() + "/chosen"));

    store::DB::open(copy.store(), copy.schema());
    const std::vector<GroupRecord> groups = store::account_group_select();
    store::DB::close();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("组一"));
    EXPECT_TRUE(QDir(copy.home() + "/chosen").exists());
    EXPECT_EQ(listing(installed("opt")), program_files);
}

// dpkg with a package database of the test's own, installing under a folder instead of the machine's root.
class PrivateRoot {
  public:
    explicit PrivateRoot(QString root) : root_(std::move(root)) {
        QDir().mkpath(root_ + "/var/lib/dpkg/info");
        QDir().mkpath(root_ + "/var/lib/dpkg/updates");
        for (const char* name : {"status", "available"}) {
            QFile file(root_ + "/var/lib/dpkg/" + name);
            file.open(QIODevice::WriteOnly);
        }
    }
    // The dependencies are the machine's, not in this database.
    Outcome dpkg(const QStringList& arguments) const {
        return run(QStringLiteral("dpkg"), QStringList{"--root=" + root_, "--force-depends"} + arguments);
    }
    QString version() const {
        return run(QStringLiteral("dpkg-query"),
                   {"--admindir=" + root_ + "/var/lib/dpkg", "-W", "-f=${Version}", "zadeviv"})
            .out;
    }
    QString path(const QString& relative) const { return root_ + "/" + relative; }

  private:
    QString root_;
};

// The package as the first release numbered it: the same files, the control file's version set back.
QString first_release_package(const QString& deb, const QString& folder) {
    const QString tree = folder + "/tree";
    if (run(QStringLiteral("dpkg-deb"), {"-R", deb, tree}).status != 0) return {};
    QString control = QString::fromUtf8(test_support::read_bytes(tree + "/DEBIAN/control"));
    control.replace(QRegularExpression(QStringLiteral("^Version: .*$"), QRegularExpression::MultilineOption),
                    QStringLiteral("Version: 1.0.0"));
    QFile file(tree + "/DEBIAN/control");
    if (!file.open(QIODevice::WriteOnly) || file.write(control.toUtf8()) != control.toUtf8().size())
        return {};
    file.close();
    const QString made = folder + "/zadeviv_1.0.0.deb";
    // Stored uncompressed: the package is made and read once.
    if (run(QStringLiteral("dpkg-deb"), {"-Znone", "-b", tree, made}).status != 0) return {};
    QDir(tree).removeRecursively();
    return made;
}

// An operator of the first release upgrades with dpkg and starts the program: the store is carried forward
// with its group, account, ledger record and scheduled run, the earlier store is kept beside it, the files
// left readable by everyone become the owner's; removing the package leaves the operator's files.
TEST_F(PackageTest, AnUpgradeFromTheFirstReleaseCarriesTheOperatorsStoreForward) {
    const PrivateRoot root(dir_->filePath("upgrade/root"));
    const QString first = first_release_package(deb_, dir_->filePath("upgrade"));
    ASSERT_FALSE(first.isEmpty());
    const Outcome installed_first = root.dpkg({"-i", first});
    ASSERT_EQ(installed_first.status, 0) << shown(installed_first);
    ASSERT_EQ(root.version(), QStringLiteral("1.0.0"));

    // The operator's home as the first release left it: its store, a log file, both readable by everyone.
    const InstalledCopy copy(root.path("opt/zadeviv/zadeviv"), dir_->filePath("upgrade/home"));
    const test_support::StoreFile store(copy.store());
    store.load_dump("store_1.0.0.sql");
    ASSERT_TRUE(store.exec(
        QStringLiteral("UPDATE setting SET value = '%1/zadeviv_data' WHERE key = 'zadeviv_data';"
                       "UPDATE setting SET value = '%1/zadeviv_data/music' WHERE key = 'music_filepath'")
            .arg(copy.home())));
    QDir().mkpath(copy.user_folder() + "/log");
    QFile log(copy.user_folder() + "/log/error");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("2025-06-01 10:00:00,000 - WARNING - a record of the first release\n");
    log.close();
    const QFile::Permissions everyone =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const QString& path : {store.path(), log.fileName()})
        ASSERT_TRUE(QFile::setPermissions(path, everyone));

    const Outcome upgraded = root.dpkg({"-i", deb_});
    ASSERT_EQ(upgraded.status, 0) << shown(upgraded);
    EXPECT_EQ(root.version(), control_field("Version"));
    ASSERT_EQ(run(QStringLiteral("chmod"), {"-R", "a-w", root.path("opt/zadeviv")}).status, 0);

    stop(*copy.start_until_stored(copy.home() + "/zadeviv_data"));

    EXPECT_EQ(store.schema_version(), 1);
    const test_support::StoreFile backup(store.path() + ".v0.bak");
    EXPECT_EQ(backup.schema_version(), 0);
    EXPECT_EQ(backup.rows("SELECT name FROM account_group"), QStringList{"组一"});
    EXPECT_EQ(not_owner_only(copy.user_folder()), QStringList());
    store::DB::open(store.path(), copy.schema());
    const std::vector<GroupRecord> groups = store::account_group_select();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("组一"));
    const AccountMap accounts = store::setting_account_select(groups[0].id);
    ASSERT_EQ(accounts.count("toutiao"), 1u);
    EXPECT_EQ(accounts.at("toutiao").username, QStringLiteral("头条号一"));
    const std::vector<ScheduledRun> waiting = store::scheduled_run_waiting();
    store::DB::close();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].due, QDateTime(QDate(2030, 1, 2), QTime(8, 30)));
    EXPECT_EQ(store.rows("SELECT state, video_title FROM publish_record"),
              QStringList{"published|第一个视频"});

    ASSERT_EQ(run(QStringLiteral("chmod"), {"-R", "u+w", root.path("opt/zadeviv")}).status, 0);
    const QStringList operators_files = listing(copy.home());
    const Outcome removed = root.dpkg({"-r", "zadeviv"});
    EXPECT_EQ(removed.status, 0) << shown(removed);
    EXPECT_FALSE(QFileInfo::exists(root.path("opt/zadeviv/zadeviv")));
    EXPECT_FALSE(QFileInfo(root.path("usr/bin/zadeviv")).isSymLink());
    EXPECT_EQ(listing(copy.home()), operators_files);
}

// A store written by a newer version stops the start with a box, and the store keeps every byte it had.
TEST_F(PackageTest, AStoreFromANewerVersionIsRefusedAndLeftAsItWas) {
    ASSERT_EQ(run(QStringLiteral("chmod"), {"-R", "a-w", installed("opt/zadeviv")}).status, 0);
    const InstalledCopy copy(installed("opt/zadeviv/zadeviv"), dir_->filePath("newer-home"));
    const test_support::StoreFile store(copy.store());
    store.load_dump("store_1.0.0.sql");
    ASSERT_TRUE(store.exec(QStringLiteral("PRAGMA user_version = 99")));
    const QByteArray bytes = test_support::read_bytes(store.path());

    std::unique_ptr<QProcess> program = copy.start();
    const QString log = copy.user_folder() + "/log/error";
    // The reason is logged before the box is shown; the box waits for the operator.
    EXPECT_TRUE(test_support::wait_until([&] {
        return QString::fromUtf8(test_support::read_bytes(log)).contains("schema version 99");
    })) << program->readAllStandardError().toStdString();
    stop(*program);

    EXPECT_EQ(test_support::read_bytes(store.path()), bytes);
    EXPECT_EQ(QDir(copy.user_folder()).entryList({"db.db*"}, QDir::Files),
              QStringList({"db.db", "db.db.lock"}));
}

}  // namespace
