/*
 * Checks where the operator's files live: under static/ when the program's folder is writable, or
 * in a per-user home when it is read only. TestAppDir sets up the first case and InstalledProgram
 * the second, where store::prepare_home() seeds the home with settings from the program's static
 * folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/hosts.h"
#include "core/paths.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/installed_program.h"

using test_support::InstalledProgram;
using test_support::TestAppDir;

namespace {
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
}  // namespace

TEST(UserHome, BesideAWritableExecutableNothingMoves) {
    TestAppDir app(false);
    QTemporaryDir data_home;
    // Points the per-user data at an empty folder, so anything written there by mistake would show
    // up in the check below. The variable holds for the whole process and is unset at the end.
    qputenv("XDG_DATA_HOME", data_home.path().toUtf8());

    store::prepare_home();

    EXPECT_FALSE(locations::home_is_per_user());
    EXPECT_EQ(locations::home_path(), app.path());
    EXPECT_EQ(locations::user_path("cookies/a_1.cookie"), app.file("static/cookies/a_1.cookie"));
    EXPECT_EQ(locations::user_path("hosts.json"), app.file("static/hosts.json"));
    EXPECT_TRUE(QDir(data_home.path()).isEmpty());
    qunsetenv("XDG_DATA_HOME");
}

TEST(UserHome, AReadOnlyProgramFolderSendsTheOperatorsFilesToTheDataFolder) {
    InstalledProgram installed;

    EXPECT_TRUE(locations::home_is_per_user());
    EXPECT_EQ(locations::home_path(), installed.home());
    EXPECT_EQ(locations::user_path("cookies/a_1.cookie"), installed.home() + "/cookies/a_1.cookie");
    EXPECT_EQ(locations::user_path("log"), installed.home() + "/log");
    // Installation files are still read from the program's folder.
    EXPECT_EQ(locations::static_path("style.qss"), installed.app().file("static/style.qss"));
}

TEST(UserHome, FirstStartSeedsEditableSettingsThatLaterStartsKeep) {
    InstalledProgram installed;

    store::prepare_home();

    // Qt reports the current user's rights in 0x0700 besides the owner's in 0x7000; the mask
    // leaves out the former, so the comparison covers owner, group and others.
    EXPECT_EQ(QFile::permissions(installed.home()) & 0x7077, kOwnerFolder);
    for (const char* name : {"hosts.json", "publishing.json"}) {
        const QString seeded = installed.home() + "/" + name;
        EXPECT_EQ(test_support::read_bytes(seeded),
                  test_support::read_bytes(installed.app().file(QStringLiteral("static/") + name)))
            << name;
        // The installed copy is read only; the operator's own must be editable.
        EXPECT_TRUE(QFile::permissions(seeded) & QFile::WriteOwner) << name;
    }

    QFile edited(installed.home() + "/hosts.json");
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write(R"({"help_page": "http://127.0.0.1:7/edited"})");
    edited.close();
    // A second start finds the file already there and must leave it alone. After reload(),
    // hosts::base() gives the edited address only if the installed copy was not written over it.
    store::prepare_home();
    hosts::reload();

    EXPECT_EQ(hosts::base("help_page"), QStringLiteral("http://127.0.0.1:7/edited"));
    hosts::reload();
}
