/*
 * Takes the whole start-up through its outcomes: a normal start, a failure before the window, a
 * second start beside a running copy, and a store or key that was changed in between. The program
 * runs inside the test process through run_program or run_program_once, as a child mode of the
 * test executable, or as the built binary in a folder of its own. Message boxes are caught instead
 * of shown, and child copies report over standard output. Environment variables are set before a
 * start that depends on them, and the store's files are examined around the runs.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstring>

#include "app/instance_handover.h"
#include "app/main_window.h"
#include "browser/chrome_profile.h"
#include "core/paths.h"
#include "store/db.h"
#include "store/protection_check.h"
#include "support/app_dir.h"
#include "support/child_mode.h"
#include "support/other_connection.h"
#include "support/program_run.h"
#include "support/store_file.h"
#include "widgets/factories.h"

using test_support::TestAppDir;

namespace {

// The whole program in the folder given as argument, standing for the operator's running copy: once its
// window is up it is closed to the tray, and when a window of it shows again that is told on standard output
// (kept aside, since the program takes standard output over for its console).
const test_support::ChildMode run_in_tray("run-in-tray", [](const QStringList& arguments) {
    const QString dir = arguments.value(0);
    locations::set_app_path_for_tests(dir);
    qputenv("HOME", (dir + QStringLiteral("/home")).toUtf8());
    const int told = ::dup(STDOUT_FILENO);
    auto tell = [told](const char* what) {
        [[maybe_unused]] auto written = ::write(told, what, std::strlen(what));
    };
    // Has to be set before the program starts: with a tray, closing the window hides it and the
    // copy runs on, while without one it would quit.
    MainWindow::set_tray_available_for_tests(true);
    bool in_tray = false;
    // run_program does not return until the program ends, so the window is watched by a timer that
    // fires from the program's own event loop.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!qobject_cast<QMainWindow*>(window) || !window->isVisible()) continue;
            // The first visible main window is closed and reported as "in tray"; a main window
            // found visible after that can only have been brought back, and is reported as
            // "shown".
            if (in_tray) {
                tell("shown\n");
                // Without the stop, the line would be written again every 10 ms for as long as the
                // window stays visible.
                watch.stop();
            } else {
                window->close();
                in_tray = true;
                tell("in tray\n");
            }
        }
    });
    watch.start(10);
    // A writable name and a closing null pointer, the form in which main receives its arguments.
    char name[] = "zadeviv";
    char* argv[] = {name, nullptr};
    return run_program(1, argv);
});

// The whole program in the folder given as argument, ended by "退出程序" once its window is up; says on
// standard output (kept aside from the console) whether its hand-over socket was there just before.
const test_support::ChildMode quit_from_tray("quit-from-tray", [](const QStringList& arguments) {
    const QString dir = arguments.value(0);
    locations::set_app_path_for_tests(dir);
    qputenv("HOME", (dir + QStringLiteral("/home")).toUtf8());
    const int told = ::dup(STDOUT_FILENO);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* main = qobject_cast<MainWindow*>(window);
            if (!main || !main->isVisible()) continue;
            // Looked up while the window is still up. Together with the parent's check after the
            // exit, this shows that the quit removed the socket and not that there never was one.
            const bool there = QFile::exists(InstanceHandover::socket_path(locations::home_path()));
            const char* what = there ? "socket there\n" : "no socket\n";
            [[maybe_unused]] auto written = ::write(told, what, std::strlen(what));
            // Expected to end the process from here with status 5, so the parent can tell this
            // quit from an ordinary return of run_program.
            main->tray_icon()->contextMenu()->findChild<QAction*>(QStringLiteral("action_quit"))->trigger();
        }
    });
    watch.start(10);
    char name[] = "zadeviv";
    char* argv[] = {name, nullptr};
    return run_program(1, argv);
});

}  // namespace

TEST(Startup, MissingStyleSheetStopsBeforeTheWindowWithABoxAndALogRecord) {
    TestAppDir app(false);
    QFile::remove(app.file("static/style.qss"));
    std::vector<widgets::MessageBoxRequest> boxes;
    widgets::set_message_box_hook([&](const widgets::MessageBoxRequest& request) {
        boxes.push_back(request);
        return QMessageBox::Ok;
    });
    char name[] = "zadeviv";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(run_program(1, argv), 1);
    // The hook refers to the local list of boxes, so it is taken out before the list goes out of
    // scope and before an ASSERT can return early.
    widgets::set_message_box_hook(nullptr);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("程序启动失败")));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("style.qss")));
    const QByteArray log = test_support::read_bytes(app.file("static/log/error"));
    EXPECT_TRUE(log.contains("ERROR - start-up failed"));
    EXPECT_TRUE(log.contains("style.qss"));
    // The store and the folders were made before the failure.
    EXPECT_TRUE(QFile::exists(app.file("db.db")));
    // Rows in the settings table show that the store was filled and not merely created as an empty
    // file.
    EXPECT_EQ(store::setting_common_select().size(), 2u);
}

// A store written by a newer version stops the start with a box that tells the operator what to do; the
// reason is logged and the store keeps every byte.
TEST(Startup, AStoreFromANewerVersionStopsWithABoxAndIsLeftAsItWas) {
    TestAppDir app(false);
    const test_support::StoreFile store(app.file("db.db"));
    store.load_dump("store_1.0.0.sql");
    // SQLite keeps user_version in the database file. Raising it to 99 on top of an older dump
    // gives a store that claims a version the program does not know.
    ASSERT_TRUE(store.exec(QStringLiteral("PRAGMA user_version = 99")));
    // Read after the version was raised, so any difference found later comes from the program's
    // run and not from the preparation.
    const QByteArray bytes = test_support::read_bytes(store.path());
    std::vector<widgets::MessageBoxRequest> boxes;
    widgets::set_message_box_hook([&](const widgets::MessageBoxRequest& request) {
        boxes.push_back(request);
        return QMessageBox::Ok;
    });
    char name[] = "zadeviv";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(run_program(1, argv), 1);
    widgets::set_message_box_hook(nullptr);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("更新版本"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("请安装最新版本"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(test_support::read_bytes(app.file("static/log/error")).contains("schema version 99"));
    EXPECT_EQ(test_support::read_bytes(store.path()), bytes);
    // No backup, no journal, and the lock went with the program.
    EXPECT_EQ(QDir(app.path()).entryList({"db.db*"}, QDir::Files), QStringList{"db.db"});
}

// The delivered program, copied into a folder of its own and started from somewhere else,
// finds its files beside itself and prepares the store and the data folders.
TEST(Startup, ProgramStartedFromAnotherFolderPreparesEverything) {
    // Two separate folders, so that a file looked up or written relative to the working directory
    // cannot be mistaken for one beside the program.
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
    // A process that has just run and ended supplies a process id that no longer belongs to a
    // running copy; an invented number might belong to some other process.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    // Read before waitForFinished, because QProcess gives 0 as the id once the process has ended.
    const qint64 ended_pid = ended.processId();
    ended.waitForFinished();
    const QString stale = temp + "/" + browser::ChromeProfile::name_prefix(ended_pid) + "abc";
    // The test's own process id stands for a running copy, since this process lives on through the
    // whole start.
    const QString live =
        temp + "/" + browser::ChromeProfile::name_prefix(QCoreApplication::applicationPid()) + "abc";
    // The Default folder inside makes the stale profile non-empty, so clearing it needs a
    // recursive removal.
    ASSERT_TRUE(QDir().mkpath(stale + "/Default"));
    ASSERT_TRUE(QDir().mkpath(live));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", install.filePath("home"));
    // Points the program's temporary folder at the place where the two profiles were made;
    // elsewhere it would not find them.
    env.insert("TMPDIR", temp);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(install.filePath("home"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(elsewhere.path());
    program.start(install.filePath("zadeviv"), {});
    ASSERT_TRUE(program.waitForStarted());
    const QString music = install.filePath("home/zadeviv_data/music");
    // Waits up to 100 times 100 ms, ten seconds in all, for the music folder. The 300 ms after it
    // give the rest of the start time to fail before the check that the program is still running.
    for (int i = 0; i < 100 && !QDir(music).exists(); ++i) QThread::msleep(100);
    QThread::msleep(300);
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    // The program is killed rather than quit, so what is checked below was done by the start and
    // not by an orderly exit.
    program.kill();
    program.waitForFinished();

    EXPECT_TRUE(QDir(music).exists());
    EXPECT_TRUE(QFile::exists(install.filePath("db.db")));
    EXPECT_TRUE(QDir(install.filePath("static/log")).exists());
    // Nothing may be written to the working directory; everything belongs beside the program or
    // under HOME.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_FALSE(QDir(stale).exists());
    EXPECT_TRUE(QDir(live).exists());
}

namespace {

// True while this process holds the file open.
bool holds_open(const QString& path) {
    // The entries of /proc/self/fd point at resolved paths, so the path is resolved too. Otherwise
    // a temporary folder reached through a symbolic link would never match.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target) return true;
    return false;
}

// The line may arrive in pieces, so all output is gathered and searched as a whole. The 20 seconds
// apply to each wait, not to the sum, and a failed wait ends the loop. Text read along with the
// line goes with the local buffer, so a later call sees only newer output.
bool wait_for_line(QProcess& child, const QByteArray& line) {
    QByteArray seen;
    while (!seen.contains(line) && child.waitForReadyRead(20000)) seen += child.readAllStandardOutput();
    return seen.contains(line);
}

}  // namespace

TEST(Startup, ASecondStartShowsTheRunningCopysWindowAndExitsWithoutOpeningTheStore) {
    TestAppDir app(false);
    // Set before the first copy is started, since a child process inherits the environment as it
    // is at that moment.
    qputenv("XDG_CONFIG_HOME", app.file("config").toUtf8());
    std::unique_ptr<QProcess> first =
        test_support::ChildMode::start(QStringLiteral("run-in-tray"), {app.path()});
    ASSERT_TRUE(wait_for_line(*first, "in tray"));
    const QStringList store_files = {"db.db", "db.db-wal", "db.db-shm"};
    std::map<QString, QByteArray> before;
    // The write-ahead log and its shared memory file are compared as well, because SQLite can
    // leave the main file unchanged while it writes to these two.
    for (const QString& name : store_files) before[name] = test_support::read_bytes(app.file(name));

    QStringList boxes;
    widgets::set_message_box_hook([&](const widgets::MessageBoxRequest& request) {
        boxes << request.text;
        return QMessageBox::Ok;
    });
    char name[] = "zadeviv";
    char* argv[] = {name, nullptr};
    const int second = run_program(1, argv);
    // Checked right after the second start returns, in the process that ran it, so a store left
    // open would still show among its descriptors.
    const bool store_opened = holds_open(app.file("db.db"));
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_FALSE(store_opened);
    EXPECT_TRUE(wait_for_line(*first, "shown")) << "the running copy's window came back";
    for (const QString& file : store_files)
        EXPECT_EQ(test_support::read_bytes(app.file(file)), before[file]) << file.toStdString();

    // A running copy that cannot answer: the operator is told in a box.
    ::kill(static_cast<pid_t>(first->processId()), SIGSTOP);
    // SIGSTOP halts the copy without ending it, so it still counts as running but gives no answer.
    // The start then fails with 1, where a successful hand-over gave 0.
    EXPECT_EQ(run_program(1, argv), 1);
    // The same list has been collecting since before the first hand-over, so equality also
    // confirms that the earlier start added nothing.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("程序已经在运行，请勿重复打开。")});
    widgets::set_message_box_hook(nullptr);
    EXPECT_FALSE(holds_open(app.file("db.db")));
    // kill() sends SIGKILL, which ends even a stopped process, so the copy does not have to be
    // continued first.
    first->kill();
    first->waitForFinished();

    // Killed, the copy leaves its lock file behind; the program starts again all the same.
    ASSERT_TRUE(QFile::exists(app.file("db.db.lock")));
    const test_support::ProgramRun after = test_support::run_program_once();
    EXPECT_EQ(after.status, 0);
    EXPECT_TRUE(after.boxes.isEmpty()) << after.boxes.join('\n').toStdString();
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(Startup, AChangedProtectionKeyIsToldOnceWithTheAccountsToFillInAgain) {
    TestAppDir app;
    qputenv("XDG_CONFIG_HOME", app.file("config").toUtf8());
    // Called before the account is stored and before the key file is overwritten, so the starts
    // below meet a key different from the one in use here.
    store::check_protection_key();
    store::account_group_create(QStringLiteral("组一"));
    const qint64 gid = store::account_group_select()[0].id;
    AccountItem weibo;
    weibo.platform_tag = QStringLiteral("weibo");
    // With %1 in the name, a message put together by chained arg() calls could place another value
    // there; the box has to show wb%1 unchanged.
    weibo.username = QStringLiteral("wb%1");
    weibo.password = QStringLiteral("pw");
    weibo.gid = gid;
    store::setting_account_update({weibo});
    // Closed before the key is replaced, so the password is on disk under the old key and the next
    // start opens the store itself.
    store::DB::close();
    QFile key(app.file("config/zadeviv/protection.key"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(QByteArray(32, 'k'));
    key.close();

    const test_support::ProgramRun first = test_support::run_program_once();
    // The key stays as it is between the two starts, so silence here shows that the change was
    // noted during the first.
    const test_support::ProgramRun second = test_support::run_program_once();

    EXPECT_EQ(first.status, 0);
    ASSERT_EQ(first.boxes.size(), 1);
    EXPECT_TRUE(first.boxes[0].contains(QStringLiteral("组一 / 新浪微博 / wb%1：密码")))
        << first.boxes[0].toStdString();
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(second.boxes.isEmpty());
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(Startup, ALedgerTableWithOtherColumnsIsKeptAsideInOneSentenceAndANewOneIsMade) {
    TestAppDir app;
    qputenv("XDG_CONFIG_HOME", app.file("config").toUtf8());
    store::DB::close();
    {
        // The block ends this connection before the program starts, so it holds no lock on the
        // store during the start.
        test_support::OtherConnection other(app.file("db.db"));
        other.exec("DROP TABLE publish_record");
        // The same table name with other columns, run_id among those missing, and one row whose
        // text must still be readable afterwards.
        other.exec("CREATE TABLE publish_record (id INTEGER PRIMARY KEY, title TEXT, note TEXT)");
        other.exec("INSERT INTO publish_record (title, note) VALUES ('旧记录', '手工改过')");
    }
    const test_support::ProgramRun first = test_support::run_program_once();
    const test_support::ProgramRun second = test_support::run_program_once();
    // Unset before the first ASSERT, so a failure below does not carry the setting into later
    // tests.
    qunsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(first.status, 0);
    ASSERT_EQ(first.boxes.size(), 1) << first.boxes.join('\n').toStdString();
    const QString told = first.boxes[0];
    // No line break and no SQL: the operator gets a single sentence, without the table
    // definitions.
    EXPECT_FALSE(told.contains('\n')) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("publish_record"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("缺少列"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("CREATE"))) << told.toStdString();
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(second.boxes.isEmpty()) << second.boxes.join('\n').toStdString();

    test_support::OtherConnection store(app.file("db.db"));
    // The end of the new name is not known beforehand, so the table is found by its prefix; the
    // name found must then also appear in the box.
    const QString kept = store.text(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'publish_record_damaged_%'");
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_TRUE(told.contains(kept)) << told.toStdString();
    // Joins both columns so that one query checks the whole row: 旧记录 and 手工改过 give 旧记录手工改过.
    EXPECT_EQ(store.text(("SELECT title || note FROM " + kept.toStdString()).c_str()),
              QStringLiteral("旧记录手工改过"));
    // The table made by hand had no run_id, so a count of 1 can only come from a newly made table.
    EXPECT_EQ(store.text("SELECT count(*) FROM pragma_table_info('publish_record') WHERE name = 'run_id'"),
              QStringLiteral("1"));
    EXPECT_FALSE(
        store
            .text("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'publish_run_damaged_%'")
            .isEmpty())
        << "runs go aside with their records";
}

TEST(Startup, QuittingFromTheTrayRemovesTheHandOverSocket) {
    TestAppDir app(false);
    QTemporaryDir runtime;
    const QByteArray previous_runtime = qgetenv("XDG_RUNTIME_DIR");
    // Set in this process and not just for the child, because socket_path is also asked here and
    // has to give the path the child used.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", app.file("config").toUtf8());
    QProcess copy;
    copy.setProcessChannelMode(QProcess::SeparateChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--child-mode=quit-from-tray"), app.path()});
    const bool ended = copy.waitForFinished(30000);
    // A copy that hangs past 30 seconds is ended here, so it does not outlive the test; the
    // failure is reported further down, once the environment is restored.
    if (!ended) copy.kill();
    const QString said = QString::fromUtf8(copy.readAllStandardOutput());
    const QString socket = InstanceHandover::socket_path(locations::home_path());
    // Restored only after socket_path has been asked, since the answer depends on this variable,
    // and before the ASSERT, which may leave the test early.
    qputenv("XDG_RUNTIME_DIR", previous_runtime);
    qunsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(ended);
    EXPECT_EQ(copy.exitCode(), 5) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("socket there"))) << said.toStdString();
    // Confirms that the path lies in the temporary runtime folder; without this, a path computed
    // somewhere else would make the check for a missing socket pass without meaning.
    EXPECT_TRUE(socket.startsWith(runtime.path())) << socket.toStdString();
    EXPECT_FALSE(QFile::exists(socket));
}
