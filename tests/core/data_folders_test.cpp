/*
 * Checks where the data and music folders are placed and what store::work_ready leaves behind on a
 * start. The first tests ask locations::data_folders about a program path as text; the later ones
 * run work_ready against a temporary home and then compare the folders on disk with the stored
 * settings. The environment and the database have to be prepared before work_ready is called,
 * because both can decide the outcome.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <optional>

#include "core/error.h"
#include "core/paths.h"
#include "store/db.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/installed_program.h"

using test_support::TestAppDir;

TEST(DataFolders, DrivePartRuleOnWindowsPaths) {
    struct Case {
        QString exe_dir;
        QString data;
    };
    // A drive letter is kept together with its colon. The share path has no drive letter, so its
    // data folder has nothing before the slash.
    const Case cases[] = {
        {"D:\\tools\\app", "D:/zadeviv_data"},
        {"C:\\Program Files\\Velmora", "C:/zadeviv_data"},
        {"\\\\server\\share\\app", "/zadeviv_data"},
    };
    for (const Case& c : cases) {
        locations::DataFolders folders = locations::data_folders(c.exe_dir);
        EXPECT_EQ(folders.data, c.data) << c.exe_dir.toStdString();
        EXPECT_EQ(folders.music, c.data + QStringLiteral("/music")) << c.exe_dir.toStdString();
    }
}

TEST(DataFolders, HomeFolderStandsInForTheDriveRootElsewhere) {
    EXPECT_EQ(locations::data_folders(QStringLiteral("/opt/velmora")).data,
              QDir::homePath() + "/zadeviv_data");
}

TEST(WorkReady, FirstAndSecondStart) {
    TestAppDir app;
    const locations::DataFolders folders = locations::data_folders(locations::app_path());
    // Without this check a folder left from elsewhere would let the test pass though work_ready
    // made nothing.
    ASSERT_FALSE(QDir(folders.data).exists());

    store::work_ready();
    EXPECT_TRUE(QDir(folders.music).exists());
    SettingsMap settings = store::setting_common_select();
    EXPECT_EQ(settings["zadeviv_data"], folders.data);
    EXPECT_EQ(settings["music_filepath"], folders.music);

    QDir(folders.music).removeRecursively();  // a data folder without its music folder
    store::work_ready();
    EXPECT_TRUE(QDir(folders.music).exists());
    // The second start adds no further settings: there are still just the data folder and the
    // music folder.
    EXPECT_EQ(store::setting_common_select().size(), 2u);
}

TEST(WorkReady, FolderThatCannotBeMadeStopsWithAnError) {
    TestAppDir app;
    // The home folder now lies below folders that do not exist. The error has to come before
    // anything is stored, which the empty settings show.
    qputenv("HOME", app.file("no/such/parent").toUtf8());
    EXPECT_THROW(store::work_ready(), core::Error);
    EXPECT_TRUE(store::setting_common_select().empty());
}

// An installed copy puts the operator's videos in the user's videos folder as the desktop names it, else in
// ~/Videos, and keeps a data folder its settings already name (an earlier version's, or the operator's);
// beside a writable program the drive rule decides at every start.
TEST(WorkReady, AnInstalledCopyUsesTheVideosFolderUnlessItsSettingsNameOne) {
    struct Case {
        const char* name;
        bool installed;
        const char* user_dirs;  // ~/.config/user-dirs.dirs, or nothing
        const char* stored;     // data folder in the settings before the start, under the home folder
        const char* expected;   // under the home folder
    };
    const Case cases[] = {
        {"the desktop's videos folder", true, "XDG_VIDEOS_DIR=\"$HOME/影片\"\n", nullptr, "影片"},
        {"no user dirs", true, nullptr, nullptr, "Videos"},
        {"stored by 1.0.0", true, "XDG_VIDEOS_DIR=\"$HOME/影片\"\n", "zadeviv_data", "zadeviv_data"},
        {"writable program folder", false, "XDG_VIDEOS_DIR=\"$HOME/影片\"\n", "elsewhere", "zadeviv_data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test_support::InstalledProgram> installed;
        std::optional<TestAppDir> beside;
        // One of the two layouts is built per case and lives until the end of the iteration. The
        // home path is read after that.
        if (c.installed)
            installed.emplace();
        else
            beside.emplace(false);
        const QString home = QDir::homePath();
        ASSERT_TRUE(QDir().mkpath(home + "/.config"));
        // user-dirs.dirs is looked up under XDG_CONFIG_HOME, so a value from the environment
        // running the tests must not point to another one.
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        if (c.user_dirs) {
            QFile dirs(home + "/.config/user-dirs.dirs");
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(c.user_dirs);
        }
        store::DB::open(home + "/db.db", test_support::source_dir() + "/static/ins.sql");
        // Stands for settings left by an earlier start, so it has to precede work_ready. In the
        // last case "elsewhere" is stored, yet "zadeviv_data" is expected.
        if (c.stored) store::setting_common_update({{"zadeviv_data", home + "/" + c.stored}});

        store::work_ready();

        const SettingsMap settings = store::setting_common_select();
        EXPECT_EQ(settings.at("zadeviv_data"), home + "/" + c.expected);
        EXPECT_EQ(settings.at("music_filepath"), home + "/" + c.expected + "/music");
        EXPECT_TRUE(QDir(home + "/" + c.expected + "/music").exists());
        // Each case opens a database in its own home, so this one is closed before the next
        // iteration.
        store::DB::close();
        qunsetenv("XDG_CONFIG_HOME");
    }
}
