#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

#include "browser/chrome_profile.h"
#include "browser/left_open_browser.h"
#include "browser/webdriver_factory.h"
#include "browser/wire_client.h"
#include "core/paths.h"
#include "support/app_dir.h"
#include "support/browser_processes.h"
#include "support/child_mode.h"
#include "support/qt_print.h"

namespace {

const char* const kReady = "browser ready";

QString temp_path(const QString& name) {
    return browser::ChromeProfile::folder() + QLatin1Char('/') + name;
}

// Profile folders made by the process.
QStringList profiles_of(qint64 pid) {
    return QDir(browser::ChromeProfile::folder())
        .entryList({browser::ChromeProfile::name_prefix(pid) + QLatin1Char('*')}, QDir::Dirs);
}

bool in_memory(const QString& path) {
    struct statfs facts {};
    return ::statfs(QFile::encodeName(path).constData(), &facts) == 0 && facts.f_type == TMPFS_MAGIC;
}

// Polls until the condition holds; false when the limit passes first.
bool within(int limit_ms, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit_ms) return false;
        QThread::msleep(20);
    }
    return true;
}

// The Chrome process that started the others (its helpers carry a --type).
int chrome_main_process(const QString& profile) {
    for (const int pid : test_support::processes_naming(QStringLiteral("--user-data-dir=") + profile)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && !cmdline.readAll().contains("--type=")) return pid;
    }
    return 0;
}

// Opens a browser in the executable folder given as argument and waits to be killed.
// With "own-group" it leads a process group of its own, as a program started from a terminal does.
const test_support::ChildMode hold_browser("hold-browser", [](const QStringList& arguments) {
    if (arguments.value(1) == QStringLiteral("own-group")) ::setpgid(0, 0);
    locations::set_app_path_for_tests(arguments.value(0));
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance();
    if (!driver) return 1;
    std::printf("%s\n", kReady);
    std::fflush(stdout);
    for (;;) ::pause();
});

class BrowserLifecycleTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app = new test_support::TestAppDir(false); }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }

    static inline test_support::TestAppDir* app = nullptr;
};

TEST_F(BrowserLifecycleTest, EachBrowserHasAPrivateProfileThatGoesWithIt) {
    ASSERT_TRUE(profiles_of(::getpid()).isEmpty());
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance();
    ASSERT_NE(driver, nullptr);

    const QStringList made = profiles_of(::getpid());
    ASSERT_EQ(made.size(), 1);
    const QString profile = temp_path(made[0]);
    EXPECT_EQ(QFileInfo(profile).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This machine keeps /dev/shm in memory, so the saved login never reaches the disk.
    if (in_memory(QStringLiteral("/dev/shm"))) {
        EXPECT_TRUE(in_memory(profile)) << profile.toStdString();
    }
    const int chrome = chrome_main_process(profile);
    ASSERT_GT(chrome, 0) << "Chrome does not use the profile";
    // chromedriver leads the group that Chrome runs in.
    const std::vector<test_support::DriverProcess> drivers = test_support::chromedriver_processes();
    ASSERT_EQ(drivers.size(), 1u);
    const int group = test_support::group_of(chrome);
    EXPECT_EQ(group, drivers[0].pid);

    driver->quit();
    EXPECT_FALSE(QFileInfo::exists(profile));
    EXPECT_TRUE(test_support::processes_in_group(group).empty());
    EXPECT_EQ(test_support::chromedriver_children(), 0);
}

TEST_F(BrowserLifecycleTest, ABrowserLeftOpenEndsItsChromedriverOnceTheOperatorClosesIt) {
    std::unique_ptr<browser::WebDriver> driver = browser::get_webdriver_instance();
    ASSERT_NE(driver, nullptr);
    driver->execute_script(QStringLiteral("setTimeout(function () { alert('请登录'); }, 0)"));
    const QString profile = temp_path(profiles_of(::getpid()).value(0));
    const int chrome = chrome_main_process(profile);
    ASSERT_GT(chrome, 0);
    const int group = test_support::group_of(chrome);
    const int looked = browser::left_open_browser_checks_for_tests();
    driver->detach();
    driver.reset();

    // An open page dialog is no closed browser, and watching leaves the dialog to the operator: asked once
    // the watcher has looked at it a few times.
    ASSERT_TRUE(within(10000, [&] { return browser::left_open_browser_checks_for_tests() >= looked + 3; }));
    const std::vector<test_support::DriverProcess> drivers = test_support::chromedriver_processes();
    ASSERT_EQ(drivers.size(), 1u);
    browser::WireClient client("http://127.0.0.1:" + std::to_string(drivers[0].port));
    const std::string session = client.get("/sessions").at(0).value("id", std::string());
    EXPECT_EQ(client.get("/session/" + session + "/alert/text"), "请登录");

    // The browser ends without chromedriver asking, as when its window is closed.
    ::kill(chrome, SIGTERM);
    EXPECT_TRUE(within(10000, [&] { return test_support::processes_in_group(group).empty(); }))
        << test_support::processes_in_group(group).size() << " processes left";
    EXPECT_TRUE(within(10000, [&] { return !QFileInfo::exists(profile); }));
}

TEST_F(BrowserLifecycleTest, AKilledProgramTakesItsBrowsersAndTheirProfilesAlong) {
    struct Case {
        const char* name;
        QString group_mode;
        std::function<void(pid_t)> kill;
    };
    const std::vector<Case> cases = {
        {"killed alone", QString(), [](pid_t pid) { ::kill(pid, SIGKILL); }},
        // A terminal's Ctrl-C or hang-up, or a kill of the group, reaches every process of the program's
        // group.
        {"ended with its group", QStringLiteral("own-group"), [](pid_t pid) { ::kill(-pid, SIGTERM); }},
    };
    std::vector<qint64> killed;
    for (const Case& c : cases) {
        std::unique_ptr<QProcess> child =
            test_support::ChildMode::start(QStringLiteral("hold-browser"), {app->path(), c.group_mode});
        QByteArray said;
        while (!said.contains(kReady) && child->waitForReadyRead(60000)) said += child->readAll();
        ASSERT_TRUE(said.contains(kReady)) << c.name << ": " << said.toStdString();
        const qint64 pid = child->processId();
        const QString prefix = temp_path(browser::ChromeProfile::name_prefix(pid));
        const std::vector<int> chrome = test_support::processes_naming(prefix);
        ASSERT_FALSE(chrome.empty()) << c.name;
        const int group = test_support::group_of(chrome[0]);

        c.kill(static_cast<pid_t>(pid));
        child->waitForFinished();
        EXPECT_TRUE(within(2000,
                           [&] {
                               return test_support::processes_naming(prefix).empty() &&
                                      test_support::processes_in_group(group).empty();
                           }))
            << c.name << ": " << test_support::processes_naming(prefix).size()
            << " processes name the profile, " << test_support::processes_in_group(group).size()
            << " are in chromedriver's group";
        // The session cookie goes with the browser, not at the next start.
        EXPECT_TRUE(within(5000, [&] { return profiles_of(pid).isEmpty(); })) << c.name;
        killed.push_back(pid);
    }

    // What an earlier version left in the temporary folder goes at the next start; a running program's
    // profiles and other folders are kept.
    for (const qint64 pid : killed) {
        ASSERT_TRUE(QDir().mkpath(temp_path(browser::ChromeProfile::name_prefix(pid) + "old")));
        ASSERT_TRUE(QDir().mkpath(QDir::tempPath() + "/" + browser::ChromeProfile::name_prefix(pid) + "old"));
    }
    const QString running =
        temp_path(browser::ChromeProfile::name_prefix(::getpid()) + QStringLiteral("kept"));
    const QString other = temp_path(QStringLiteral("zadeviv-chrome-x%1").arg(::getpid()));
    ASSERT_TRUE(QDir().mkpath(running));
    ASSERT_TRUE(QDir().mkpath(other));
    browser::ChromeProfile::remove_stale_profiles();
    for (const qint64 pid : killed) {
        EXPECT_TRUE(profiles_of(pid).isEmpty()) << pid;
        EXPECT_FALSE(
            QFileInfo::exists(QDir::tempPath() + "/" + browser::ChromeProfile::name_prefix(pid) + "old"));
    }
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(other));
    QDir(running).removeRecursively();
    QDir(other).removeRecursively();
}

}  // namespace
