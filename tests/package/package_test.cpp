// The Debian package made from this build's binaries, unpacked with dpkg -x into a folder of its own (nothing
// is installed on the machine) and started from there, read only, the way an installed copy runs.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <memory>
#include <set>

#include "core/constants.h"
#include "core/db.h"
#include "support/app_dir.h"
#include "support/qt_helpers.h"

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

// The settings of a store, read through a connection of our own while the program may hold its own.
SettingsMap settings_in(const QString& store, const QString& schema) {
    db::DB::open(store, schema);
    SettingsMap settings = db::setting_common_select();
    db::DB::close();
    return settings;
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

TEST_F(PackageTest, ThePathHoldsTheProcessorWithItsManPage) {
    EXPECT_EQ(QFileInfo(installed("usr/bin/zadeviv-process")).symLinkTarget(),
              QStringLiteral("/opt/zadeviv/zadeviv-process"));
    EXPECT_TRUE(QFileInfo(installed("opt/zadeviv/zadeviv-process")).isExecutable());
    EXPECT_EQ(QFileInfo(installed("opt/zadeviv/static/extensions/chromedriver")).symLinkTarget(),
              QStringLiteral("/usr/bin/chromedriver"));

    const Outcome page =
        run(QStringLiteral("gzip"), {"-dc", installed("usr/share/man/man1/zadeviv-process.1.gz")});
    ASSERT_EQ(page.status, 0) << shown(page);
    EXPECT_TRUE(page.out.contains(QStringLiteral(".TH ZADEVIV-PROCESS \"1\""))) << page.out.toStdString();
    // Every option of --help is in the page.
    for (const char* option : {"crop", "wm\\-pos", "music\\-volume", "print\\-command"})
        EXPECT_TRUE(page.out.contains(QStringLiteral("\\-\\-") + QString::fromLatin1(option))) << option;
    EXPECT_TRUE(page.out.contains(QStringLiteral("左上 右上 左下 右下"))) << page.out.toStdString();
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

// The program as unpacked, started with a fresh home of its own.
class InstalledCopy {
  public:
    InstalledCopy(QString program, QString home) : program_(std::move(program)), home_(std::move(home)) {
        QDir().mkpath(home_);
    }

    // Starts the program and waits until it has stored the data folder in its store; the window is built
    // right after, and a fault there would end it.
    std::unique_ptr<QProcess> start_until_stored() const {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) env.remove(name);
        env.insert("HOME", home_);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(home_);
        program->start(program_, {});
        EXPECT_TRUE(program->waitForStarted());
        const bool stored = test_support::wait_until([&] {
            return QFile::exists(store()) && settings_in(store(), schema())["zadeviv_data"] == data_folder();
        });
        EXPECT_TRUE(stored) << program->readAllStandardError().toStdString();
        QThread::msleep(300);
        EXPECT_EQ(program->state(), QProcess::Running) << program->readAllStandardError().toStdString();
        return program;
    }

    QString user_folder() const { return home_ + "/.local/share/zadeviv"; }
    QString store() const { return user_folder() + "/db.db"; }
    QString data_folder() const { return home_ + "/zadeviv_data"; }
    QString schema() const { return QFileInfo(program_).path() + "/static/ins.sql"; }

  private:
    QString program_;
    QString home_;
};

void stop(QProcess& program) {
    program.kill();
    program.waitForFinished();
}

// Started from its read-only folder, the program keeps the operator's files in the user's data folder, and a
// second start finds its store there.
TEST_F(PackageTest, AReadOnlyInstallationKeepsTheOperatorsFilesInTheUserDataFolder) {
    ASSERT_EQ(run(QStringLiteral("chmod"), {"-R", "a-w", installed("opt/zadeviv")}).status, 0);
    const QStringList program_files = listing(installed("opt"));
    const InstalledCopy copy(installed("opt/zadeviv/zadeviv"), dir_->filePath("home"));

    stop(*copy.start_until_stored());

    for (const char* name : {"db.db", "hosts.json", "publishing.json", "log"})
        EXPECT_TRUE(QFileInfo::exists(copy.user_folder() + "/" + name)) << name;
    EXPECT_TRUE(QFile::permissions(copy.user_folder() + "/hosts.json") & QFile::WriteOwner);
    EXPECT_TRUE(QDir(copy.data_folder() + "/music").exists());
    EXPECT_EQ(listing(installed("opt")), program_files);

    // What only this store holds: a group, and a data folder setting that every start writes again.
    db::DB::open(copy.store(), copy.schema());
    db::account_group_create(QStringLiteral("组一"));
    db::setting_common_update({{QStringLiteral("zadeviv_data"), QStringLiteral("/stale")}});
    db::DB::close();

    stop(*copy.start_until_stored());

    db::DB::open(copy.store(), copy.schema());
    const std::vector<GroupRecord> groups = db::account_group_select();
    db::DB::close();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("组一"));
    EXPECT_EQ(listing(installed("opt")), program_files);
}

}  // namespace
