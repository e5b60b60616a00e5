#include "app/startup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "browser/chrome_profile.h"
#include "core/config.h"
#include "core/db.h"
#include "support/app_dir.h"
#include "widgets/factories.h"

using test_support::TestAppDir;

TEST(Startup, MissingStyleSheetStopsBeforeTheWindowWithABoxAndALogRecord) {
    TestAppDir app(false);
    QFile::remove(app.file("static/style.qss"));
    std::vector<MessageBoxRequest> boxes;
    set_message_box_hook([&](const MessageBoxRequest& request) {
        boxes.push_back(request);
        return QMessageBox::Ok;
    });
    char name[] = "zadeviv";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(run_program(1, argv), 1);
    set_message_box_hook(nullptr);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("程序启动失败")));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("style.qss")));
    const QByteArray log = test_support::read_bytes(app.file("static/log/error"));
    EXPECT_TRUE(log.contains("ERROR - start-up failed"));
    EXPECT_TRUE(log.contains("style.qss"));
    // The store and the folders were made before the failure.
    EXPECT_TRUE(QFile::exists(app.file("db.db")));
    EXPECT_EQ(db::setting_common_select().size(), 2u);
}

// The delivered program, copied into a folder of its own and started from somewhere else,
// finds its files beside itself and prepares the store and the data folders.
TEST(Startup, ProgramStartedFromAnotherFolderPreparesEverything) {
    QTemporaryDir install;
    QTemporaryDir elsewhere;
    const QString bin = QStringLiteral(ZADEVIV_BINARY_DIR);
    ASSERT_TRUE(QFile::copy(bin + "/zadeviv", install.filePath("zadeviv")));
    QFile(install.filePath("zadeviv")).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    QDir().mkpath(install.filePath("static"));
    for (const char* name : {"ins.sql", "style.qss", "logo.ico", "hosts.json"})
        ASSERT_TRUE(QFile::copy(test_support::source_dir() + QStringLiteral("/static/") + name,
                                install.filePath(QStringLiteral("static/") + name)));

    // Browser profiles in the temporary folder: one left by a run that has ended, one of a running copy.
    const QString temp = install.filePath("tmp");
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 ended_pid = ended.processId();
    ended.waitForFinished();
    const QString stale = temp + "/" + browser::ChromeProfile::name_prefix(ended_pid) + "abc";
    const QString live =
        temp + "/" + browser::ChromeProfile::name_prefix(QCoreApplication::applicationPid()) + "abc";
    ASSERT_TRUE(QDir().mkpath(stale + "/Default"));
    ASSERT_TRUE(QDir().mkpath(live));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", install.filePath("home"));
    env.insert("TMPDIR", temp);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(install.filePath("home"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(elsewhere.path());
    program.start(install.filePath("zadeviv"), {});
    ASSERT_TRUE(program.waitForStarted());
    const QString music = install.filePath("home/zadeviv_data/music");
    for (int i = 0; i < 100 && !QDir(music).exists(); ++i) QThread::msleep(100);
    QThread::msleep(300);
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    program.kill();
    program.waitForFinished();

    EXPECT_TRUE(QDir(music).exists());
    EXPECT_TRUE(QFile::exists(install.filePath("db.db")));
    EXPECT_TRUE(QDir(install.filePath("static/log")).exists());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_FALSE(QDir(stale).exists());
    EXPECT_TRUE(QDir(live).exists());
}
