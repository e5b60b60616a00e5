#include <gtest/gtest.h>

#include <QDir>

#include "core/db.h"
#include "core/error.h"
#include "core/first_start.h"
#include "core/paths.h"
#include "support/app_dir.h"

using test_support::TestAppDir;

TEST(DataFolders, DrivePartRuleOnWindowsPaths) {
    struct Case {
        QString exe_dir;
        QString data;
    };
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
    EXPECT_EQ(locations::data_folders(QStringLiteral("/opt/velmora")).data, QDir::homePath() + "/zadeviv_data");
}

TEST(WorkReady, FirstAndSecondStart) {
    TestAppDir app;
    const locations::DataFolders folders = locations::data_folders(locations::app_path());
    ASSERT_FALSE(QDir(folders.data).exists());

    locations::work_ready();
    EXPECT_TRUE(QDir(folders.music).exists());
    SettingsMap settings = db::setting_common_select();
    EXPECT_EQ(settings["zadeviv_data"], folders.data);
    EXPECT_EQ(settings["music_filepath"], folders.music);

    QDir(folders.music).removeRecursively();  // a data folder without its music folder
    locations::work_ready();
    EXPECT_TRUE(QDir(folders.music).exists());
    EXPECT_EQ(db::setting_common_select().size(), 2u);
}

TEST(WorkReady, FolderThatCannotBeMadeStopsWithAnError) {
    TestAppDir app;
    qputenv("HOME", app.file("no/such/parent").toUtf8());
    EXPECT_THROW(locations::work_ready(), core::Error);
    EXPECT_TRUE(db::setting_common_select().empty());
}
