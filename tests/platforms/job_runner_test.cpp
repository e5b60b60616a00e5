/*
 * Runs the publish, login and opener jobs against a scripted page in real browsers, and checks
 * what the operator, the log, the ledger and the evidence folder are left with. A test sets flags
 * in the global script and starts a job with the row from fake_platform(). The job builds a
 * FakePage through that row, and the page writes its calls back into the same script for the test
 * to compare. Item titles choose how each publish ends. Since the script is shared by the whole
 * process, it has to be reset before each job whose calls are checked on their own.
 */
#include "platforms/job_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <mutex>

#include "browser/webdriver_error.h"
#include "core/error.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/pause.h"
#include "core/running_job.h"
#include "platforms/base_driver.h"
#include "platforms/category_warning.h"
#include "platforms/failure_evidence.h"
#include "platforms/platform_info.h"
#include "store/ledger.h"
#include "store/login_checks.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/browser_processes.h"
#include "support/captured_output.h"
#include "support/qt_print.h"
#include "support/virtual_display.h"

namespace {

using platforms::PlatformInfo;

// What the fake page was asked to do and how it is to answer; one job at a time uses it.
struct Script {
    // The _fails flags make the page throw core::Error and the _times_out flags
    // browser::TimeoutError, because the jobs tell the operator different things for the two. If
    // both flags of a pair are set, the plain error wins, as it is tested first.
    bool home_fails = false;
    bool home_times_out = false;
    bool login_fails = false;
    bool login_times_out = false;
    // Calls in the order they were made, starting with the page's construction, so an empty list
    // proves that no page was ever built.
    QStringList calls;
    // The running jobs as the status line reads them, seen from inside the page.
    QStringList seen_jobs;
};
// Global because the job creates the page itself and the test never holds it; this is the one
// channel for instructions in and observations out.
Script script;

// Adds one entry per call, with all jobs running at that moment joined by a comma. A lone job in
// its first step gives "测试平台：进入后台", so a second job left registered would show up as a longer
// entry.
void see_jobs() {
    QStringList jobs;
    for (const core::JobView& job : core::running_jobs()) jobs << job.label + QStringLiteral("：") + job.step;
    script.seen_jobs << jobs.join(QStringLiteral(", "));
}

// A data URL needs no server or network, and it can be recognised later as the address of a
// browser that a job left open.
const QString kHome = QStringLiteral("data:text/html,home");

// Kills the browsers under this process's chromedrivers, as when Chrome crashes; chromedriver lives on.
void kill_browsers() {
    // The browser is found by walking down from each chromedriver, so browsers that this test
    // process did not start are left alone.
    for (const test_support::DriverProcess& chromedriver : test_support::chromedriver_processes())
        for (const int pid : test_support::descendants_of(chromedriver.pid)) {
            // A process may end between the listing and this read; the open then fails and it is
            // skipped. The arguments in cmdline are separated by zero bytes, which the byte array
            // search passes over without stopping.
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            // The browser itself; its helpers (renderers, GPU, crash handler) name their --type.
            if (command.open(QIODevice::ReadOnly) && !command.readAll().contains("--type="))
                ::kill(pid, SIGKILL);
        }
}

// A page class that drives the real browser only as far as the job needs it. Items answer by their title:
// "失败…" throws on a page that shows why, "断开…" loses the browser, "未完成…" gives false, "草稿…" is
// saved as a draft, anything else is published.
class FakePage : public platforms::BaseDriver {
  public:
    // Keeps a reference to the platform row, so the row must outlive the page; fake_platform()
    // ensures that with a static. Recording the username shows that the job passed on the right
    // account.
    FakePage(const PlatformInfo& platform, browser::WebDriver& driver, const AccountRecord& account)
        : BaseDriver(driver), platform(platform) {
        script.calls << QStringLiteral("page for ") + account.username;
    }
    // The page is loaded before either throw, so a browser left open after an error shows kHome,
    // which the opener test relies on. The job's step is noted before loading, while the job is
    // still entering the site.
    void to_home() {
        script.calls << QStringLiteral("to_home");
        see_jobs();
        driver.get(kHome);
        if (script.home_fails) throw core::Error("the home page never showed the login");
        if (script.home_times_out) throw browser::TimeoutError("the manual login was not made in time");
    }
    // Like to_home(), loads the page first, so that a failed or timed-out login leaves a window on
    // kHome for the operator.
    void login() {
        script.calls << QStringLiteral("login");
        driver.get(kHome);
        if (script.login_fails) throw core::Error("the operator did not log in");
        if (script.login_times_out) throw browser::TimeoutError("no logged-in page within the wait");
    }
    // The prefixes are tested in turn, and a title that matches none falls through to the last
    // line and counts as published. The result is built either from a Kind or from a bool, where
    // true means published and false means not confirmed.
    platforms::PublishResult publish_video(const VideoItem& item) {
        script.calls << QStringLiteral("publish ") + item.video_title;
        see_jobs();
        if (item.video_title.startsWith(QStringLiteral("失败"))) {
            // The error page must be loaded before the throw: the job saves a screenshot and the
            // page source of whatever the browser shows then, and the test looks for this text in
            // the saved source.
            driver.get(QStringLiteral("data:text/html;charset=utf-8,<p>上传失败</p>"));
            throw core::Error("the upload was refused");
        }
        // The kill alone raises nothing here; the following get is what fails, as its browser is
        // gone. "提交后断开的一条" does not match, because the word stands later in that title.
        if (item.video_title.startsWith(QStringLiteral("断开"))) {
            kill_browsers();
            driver.get(kHome);
        }
        if (item.video_title.startsWith(QStringLiteral("草稿")))
            return platforms::PublishResult::Kind::SavedAsDraft;
        // Only warns and goes on to the final return, so the item is still published; the ledger
        // test expects the warning as the reason on a published record.
        if (item.video_title.startsWith(QStringLiteral("分类")))
            platforms::warn_category_not_found(platform, QStringLiteral("体育"));
        if (item.video_title.startsWith(QStringLiteral("提交后断开"))) {
            // Marks the item as submitted before the browser is lost. That one call separates
            // "unconfirmed" from "failed" in the ledger: after it the video may already be out, so
            // the operator is told to check first.
            core::job_submit();
            kill_browsers();
            driver.get(kHome);
        }
        return !item.video_title.startsWith(QStringLiteral("未完成"));
    }

  private:
    const PlatformInfo& platform;
};

// The row is a function static, built on first use and alive until the process ends, as the pages
// refer to it. Its tag reappears in what the tests look for: "publish_fake_video" in the log and
// "fake_<account id>_" at the start of evidence files.
const PlatformInfo& fake_platform() {
    static const PlatformInfo row{
        .tag = "fake",
        .display_name = "测试平台",
        .hosts_key = "fake",
        .cookie_prefix = "fake_",
        .opener_line = "正在打开测试平台...",
        .login_job_name = "fake_login_auth",
        .page = platforms::bind_page<FakePage>({
            .publish = [](FakePage& page, const AccountRecord&,
                          const VideoItem& item) { return page.publish_video(item); },
            .login = [](FakePage& page, const AccountRecord&) { page.login(); },
        }),
    };
    return row;
}

// Builds an expected operator line: line("发布视频失败：", "第三条") gives "测试平台发布视频失败：第三条". The display
// name must match the one in fake_platform().
QString line(const char* what, const QString& title) {
    return QStringLiteral("测试平台") + QString::fromUtf8(what) + title;
}

// A file of `size` bytes (a hole, so a large one costs nothing) last written `days` ago.
bool write_aged(const QString& path, int days, qint64 size = 1000) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) return false;
    // Set after the size, or the change would stamp it with the present time.
    return file.setFileTime(QDateTime::currentDateTime().addDays(-days).addSecs(-60),
                            QFileDevice::FileModificationTime);
}

// Keeps only the nine permission bits, so results compare directly with values such as 0600. A
// path that cannot be read gives -1, which equals no mode. Links are followed, so asking about a
// link tells the mode of its target.
int mode_of(const QString& path) {
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// Only the title is set, since it is all that FakePage reads from an item.
VideoItem titled(const QString& title) {
    VideoItem item;
    item.video_title = title;
    return item;
}

// The job algorithms, written once for every platform, run here on a fake page in real browsers.
class JobRunnerTest : public ::testing::Test {
  protected:
    // The scale shortens the waits for the whole process: at 0.01 a wait of 60 s takes 0.6 s. The
    // script is replaced here because the flags and calls of the previous test would otherwise
    // still be in it.
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
        script = Script();
        account = test_support::make_account(QStringLiteral("fake"), QStringLiteral("测试号"));
    }
    // Puts the process-wide scale back, so tests that run later in the same program do not inherit
    // the shortened waits.
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    // Reads the whole file afresh on each call, so it holds the lines of all jobs run so far in
    // the test, not just those of the last one.
    QString log() const {
        return QString::fromUtf8(test_support::read_bytes(app.file(QStringLiteral("static/log/error"))));
    }

    test_support::TestAppDir app;
    AccountRecord account;
};

TEST_F(JobRunnerTest, PublishJobReportsEveryItemKeepsGoingAfterAFailureAndQuitsItsBrowser) {
    bool result = false;
    test_support::CapturedOutput output;
    result = platforms::run_publish_job(
        fake_platform(), account,
        {titled(QStringLiteral("第一条")), titled(QStringLiteral("失败的一条")),
         titled(QStringLiteral("未完成的一条")), titled(QStringLiteral("草稿的一条")),
         titled(QStringLiteral("最后一条"))});

    // True although one item failed, one is unconfirmed and one became a draft: the result says
    // that the job got through its list, not that everything was published. A browser lost on the
    // way gives false, as the next test shows.
    EXPECT_TRUE(result);
    // Every item has its result line, and only a published item is called a success.
    EXPECT_EQ(output.messages(),
              QStringList({line("开始发布视频：", QStringLiteral("第一条")),
                           line("发布视频成功：", QStringLiteral("第一条")),
                           line("开始发布视频：", QStringLiteral("失败的一条")),
                           line("发布视频失败：", QStringLiteral("失败的一条")),
                           line("开始发布视频：", QStringLiteral("未完成的一条")),
                           line("发布结果未确认，请到后台查看：", QStringLiteral("未完成的一条")),
                           line("开始发布视频：", QStringLiteral("草稿的一条")),
                           line("发布未成功，已存为草稿：", QStringLiteral("草稿的一条")),
                           line("开始发布视频：", QStringLiteral("最后一条")),
                           line("发布视频成功：", QStringLiteral("最后一条"))}));
    EXPECT_EQ(script.calls, QStringList({"page for 测试号", "to_home", "publish 第一条", "publish 失败的一条",
                                         "publish 未完成的一条", "publish 草稿的一条", "publish 最后一条"}));
    EXPECT_EQ(test_support::chromedriver_children(), 0);
    // One entry from to_home() and one per item, which shows that the step changes before the page
    // is called and not after.
    EXPECT_EQ(script.seen_jobs,
              QStringList({"测试平台：进入后台", "测试平台：发布视频：第一条",
                           "测试平台：发布视频：失败的一条", "测试平台：发布视频：未完成的一条",
                           "测试平台：发布视频：草稿的一条", "测试平台：发布视频：最后一条"}));
    EXPECT_TRUE(core::running_jobs().empty()) << "the job leaves the status line when it ends";

    // The failure is logged with its stack and what the page showed at that moment.
    const QString logged = log();
    EXPECT_TRUE(logged.contains(QStringLiteral("publish_fake_video: item \"失败的一条\" failed")))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("the upload was refused")));
    // Takes both paths from the log line itself, so the files checked are the ones a reader of the
    // log would be sent to. \S+ stops at a blank, so the pattern only works while the app folder's
    // path has none.
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("screenshot: (\\S+\\.png); page source: (\\S+\\.html)"))
            .match(logged);
    ASSERT_TRUE(named.hasMatch()) << logged.toStdString();
    const QString prefix = app.file(QStringLiteral("static/log/failures/fake_%1_").arg(account.id));
    EXPECT_TRUE(named.captured(1).startsWith(prefix)) << named.captured(1).toStdString();
    // A PNG file starts with the byte 0x89 and the letters PNG. The hex escape ends before the P
    // because P is not a hex digit.
    EXPECT_TRUE(test_support::read_bytes(named.captured(1)).startsWith("\x89PNG"));
    EXPECT_TRUE(
        QString::fromUtf8(test_support::read_bytes(named.captured(2))).contains(QStringLiteral("上传失败")));
}

TEST_F(JobRunnerTest, ABrowserLostMidRunGivesEveryItemLeftItsFailureLineAndTheReasonOnce) {
    const std::vector<VideoItem> items = {
        titled(QStringLiteral("第一条")), titled(QStringLiteral("断开的一条")),
        titled(QStringLiteral("第三条")), titled(QStringLiteral("第四条")), titled(QStringLiteral("第五条"))};
    // Starts as true, the opposite of what is expected, so the false checked below can only come
    // from the job.
    bool result = true;
    QStringList lines;
    {
        test_support::CapturedOutput output;
        result = platforms::run_publish_job(fake_platform(), account, items);
        lines = output.messages();
    }

    EXPECT_FALSE(result);
    // The item that lost the browser has a start line and the reason. The three after it have only
    // their failure line, since they were never started.
    EXPECT_EQ(lines, QStringList({line("开始发布视频：", QStringLiteral("第一条")),
                                  line("发布视频成功：", QStringLiteral("第一条")),
                                  line("开始发布视频：", QStringLiteral("断开的一条")),
                                  line("发布视频失败：", QStringLiteral("断开的一条（浏览器会话已断开）")),
                                  line("发布视频失败：", QStringLiteral("第三条")),
                                  line("发布视频失败：", QStringLiteral("第四条")),
                                  line("发布视频失败：", QStringLiteral("第五条"))}));
    // Nothing is tried on a browser that is gone.
    EXPECT_EQ(script.calls,
              QStringList({"page for 测试号", "to_home", "publish 第一条", "publish 断开的一条"}));
    EXPECT_EQ(test_support::chromedriver_children(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("item \"断开的一条\" failed; the browser is gone")))
        << log().toStdString();
}

TEST_F(JobRunnerTest, FailureEvidenceIsKeptTenDaysWithinItsCapAndOwnerOnly) {
    const QString folder = app.file(QStringLiteral("static/log/failures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Named oldest first; each is 1000 bytes and as old as its days.
    const std::pair<const char*, int> files[] = {{"toutiao_1_20000101_000000_011.png", 11},
                                                 {"qq_om_2_20000101_000000_009.png", 9},
                                                 {"weibo_3_20000101_000000_002.html", 2},
                                                 {"toutiao_1_20000101_000000_001.png", 1},
                                                 {"toutiao_1_20000101_000000_000.html", 0}};
    for (const auto& [name, days] : files)
        ASSERT_TRUE(write_aged(folder + QLatin1Char('/') + QLatin1String(name), days));
    // QDir::Time sorts newest first, so Reversed gives oldest first, the same order as the list
    // above. The folder is read again at each call.
    const auto left = [&] { return QDir(folder).entryList(QDir::Files, QDir::Time | QDir::Reversed); };

    // Room for three: the one past ten days goes for its age, the oldest of the rest for room.
    EXPECT_TRUE(platforms::prune_failure_evidence(10, 3000));
    // The five files hold 5000 bytes. The one of 11 days goes for its age, leaving 4000; the one
    // of 9 days then goes for room, leaving exactly 3000, which the cap still allows.
    EXPECT_EQ(left(), QStringList({"weibo_3_20000101_000000_002.html", "toutiao_1_20000101_000000_001.png",
                                   "toutiao_1_20000101_000000_000.html"}));

    // A failing item prunes (with the delivered limits) before it adds its own two files, owner only.
    QFile old_file(folder + QStringLiteral("/weibo_3_20000101_000000_002.html"));
    // ReadWrite keeps the content, where WriteOnly would cut the file to nothing. Only its age is
    // to change: ten days and one minute, just past the limit.
    ASSERT_TRUE(old_file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old_file.setFileTime(QDateTime::currentDateTime().addDays(-10).addSecs(-60),
                                     QFileDevice::FileModificationTime));
    old_file.close();
    {
        test_support::CapturedOutput output;
        ASSERT_TRUE(platforms::run_publish_job(fake_platform(), account, {titled(QStringLiteral("失败"))}));
    }
    const QStringList now = left();
    // Three files were left, the one just aged goes, and the failing item adds a screenshot and a
    // page source: 3 - 1 + 2 = 4. The new two are the youngest, so they come last in the list.
    ASSERT_EQ(now.size(), 4) << now.join(' ').toStdString();
    EXPECT_EQ(now.mid(0, 2),
              QStringList({"toutiao_1_20000101_000000_001.png", "toutiao_1_20000101_000000_000.html"}));
    // The folder already existed when the job ran, so this covers making an existing folder
    // private, not just creating a new one that way.
    EXPECT_EQ(mode_of(folder), 0700);
    for (const QString& name : now.mid(2)) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("fake_%1_").arg(account.id))) << name.toStdString();
        EXPECT_EQ(mode_of(folder + QLatin1Char('/') + name), 0600) << name.toStdString();
    }
}

TEST_F(JobRunnerTest, PruningRemovesOnlyItsOwnEvidenceAndNeverThroughALink) {
    const QString folder = app.file(QStringLiteral("static/log/failures"));
    const QString elsewhere = app.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString ours = QStringLiteral("toutiao_1_20000101_000000_000.png");
    // Old and large, but not ours: an operator's backup, a picture named by hand, and a link named like
    // evidence that leads to an old file outside.
    ASSERT_TRUE(write_aged(folder + QStringLiteral("/backup.tar"), 30, 600LL * 1024 * 1024));
    ASSERT_TRUE(write_aged(folder + QStringLiteral("/notes.png"), 30));
    ASSERT_TRUE(write_aged(folder + QLatin1Char('/') + ours, 30));
    ASSERT_TRUE(write_aged(elsewhere + QLatin1Char('/') + ours, 30));
    // Through this link a careless removal would reach the old file in the other folder, which has
    // an evidence name too and would pass every test of age and name.
    ASSERT_TRUE(QFile::link(elsewhere + QLatin1Char('/') + ours,
                            folder + QStringLiteral("/weibo_2_20000101_000000_000.png")));
    ASSERT_TRUE(write_aged(folder + QStringLiteral("/weibo_2_20000101_000000_001.html"), 0));

    EXPECT_TRUE(platforms::prune_failure_evidence(10, 3000));
    // QDir::Files alone leaves out a link whose target is gone; with QDir::System it is listed as
    // well. The list therefore speaks for the link itself, and the target has its own check below.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name),
              QStringList({"backup.tar", "notes.png", "weibo_2_20000101_000000_000.png",
                           "weibo_2_20000101_000000_001.html"}))
        << "the old evidence went; the 600 MB that is not ours neither went nor took the room of the new";
    EXPECT_TRUE(QFile::exists(elsewhere + QLatin1Char('/') + ours));

    // The folder replaced by a link into another folder: refused in one line, nothing there removed or
    // made private.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Qt's flags use one hex digit each for owner, user, group and others, so 0x7755 is mode 0755.
    // It is set outright so that the later check does not depend on the umask.
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFileDevice::Permissions(0x7755)));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    test_support::CapturedOutput output;
    // With room for 0 bytes, and a file 30 days old behind the link, both limits call for removal.
    // If the file survives, it is because the folder was refused.
    EXPECT_FALSE(platforms::prune_failure_evidence(10, 0));
    EXPECT_TRUE(QFile::exists(elsewhere + QLatin1Char('/') + ours));
    EXPECT_EQ(mode_of(elsewhere), 0755);
    const QStringList said = output.messages();
    ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("链接"))) << said[0].toStdString();
}

TEST_F(JobRunnerTest, PublishJobWithoutAHomePageTriesNoItemAndQuitsItsBrowser) {
    struct Case {
        const char* name;
        bool home_fails;
        std::vector<VideoItem> items;
        bool result;
        QStringList lines;
    };
    // An empty list still builds the page and enters the site, yet prints nothing and counts as a
    // success. With a failing home page, the item gets its line with the error's text, although no
    // publish call is made.
    const Case cases[] = {
        {"home page fails",
         true,
         {titled(QStringLiteral("不会发布"))},
         false,
         {QStringLiteral(
             "测试平台发布视频失败：不会发布（未能进入后台：the home page never showed the login）")}},
        {"empty list", false, {}, true, {}},
    };
    for (const Case& c : cases) {
        script = Script();
        script.home_fails = c.home_fails;
        bool result = !c.result;
        QStringList lines;
        {
            test_support::CapturedOutput output;
            result = platforms::run_publish_job(fake_platform(), account, c.items);
            lines = output.messages();
        }
        EXPECT_EQ(result, c.result) << c.name;
        // A run that never reached an item still ends each item with its line.
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(script.calls, QStringList({"page for 测试号", "to_home"})) << c.name;
        EXPECT_EQ(test_support::chromedriver_children(), 0) << c.name;
        EXPECT_TRUE(core::running_jobs().empty()) << c.name;
    }
    // Checked once after the loop, as the log keeps the lines of both runs; the first case is the
    // one that writes this.
    EXPECT_TRUE(log().contains(QStringLiteral("publish_fake_video: no login, no item published")));
}

// Each item's record in the ledger ends in the state the page left it in, with the reason the operator reads.
TEST_F(JobRunnerTest, LedgerRecordsEndAsTheItemsDid) {
    // The run is entered in the ledger before the job starts, because the job's outcome is read
    // back from those records. The job gets the items as they stand in targets after that call,
    // not the vector built above, so anything the call writes into them is passed on.
    const auto run = [&](const QStringList& titles) {
        std::vector<VideoItem> items;
        for (const QString& title : titles) items.push_back(titled(title));
        std::vector<LedgerTarget> targets{{QStringLiteral("fake"), account.id, account.username, items}};
        store::ledger_run_create(account.gid, QStringLiteral("组"), targets);
        test_support::CapturedOutput output;
        platforms::run_publish_job(fake_platform(), account, targets[0].items);
    };
    // The order matters: the fifth item loses the browser after its submission, so the sixth is
    // never tried and must end as failed. Were it unconfirmed, the operator would search for a
    // video that was never sent.
    run({QStringLiteral("第一条"), QStringLiteral("草稿的一条"), QStringLiteral("分类的一条"),
         QStringLiteral("失败的一条"), QStringLiteral("提交后断开的一条"), QStringLiteral("没轮到的一条")});
    script = Script();
    // A timeout on the way in is recorded as an expired login with advice to authorise again, not
    // with the text of the exception.
    script.home_times_out = true;
    run({QStringLiteral("登录失效的一条")});

    const struct {
        const char* title;
        LedgerState state;
        const char* reason;
    } cases[] = {
        {"第一条", LedgerState::published, ""},
        {"草稿的一条", LedgerState::draft, "平台未发布，已存为草稿"},
        {"分类的一条", LedgerState::published, "未找到分类“体育”，按页面默认分类发布"},
        {"失败的一条", LedgerState::failed, "the upload was refused"},
        {"提交后断开的一条", LedgerState::unconfirmed,
         "提交之后出错（浏览器会话已断开），可能已发布，请先在平台后台确认"},
        {"没轮到的一条", LedgerState::failed, "浏览器会话已断开，未发布"},
        {"登录失效的一条", LedgerState::failed, "登录失效，未能进入后台，请重新授权"},
    };
    const std::vector<LedgerRow> rows = store::ledger_rows(store::ledger_find({}));
    // Six items from the first run and one from the second make seven rows. The titles all differ,
    // so each row can be found by title, whatever order the ledger returns them in.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (const auto& c : cases) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const LedgerRow& row) {
            return row.video_title == QString::fromUtf8(c.title);
        });
        ASSERT_NE(found, rows.end()) << c.title;
        EXPECT_EQ(ledger_state_key(found->state), ledger_state_key(c.state)) << c.title;
        EXPECT_EQ(found->reason, QString::fromUtf8(c.reason)) << c.title;
        // Only the failure on a live page keeps a screenshot.
        EXPECT_EQ(found->evidence.endsWith(QStringLiteral(".png")), c.title == std::string("失败的一条"))
            << c.title;
    }
}

TEST_F(JobRunnerTest, WithoutABrowserNoJobTouchesThePage) {
    QTemporaryDir no_driver;
    // An empty folder as the app path leaves the jobs no chromedriver to start. It is put back
    // before the checks, and nothing in between can leave the test early.
    locations::set_app_path_for_tests(no_driver.path());
    const QString stars(48, QLatin1Char('*'));
    const QStringList failed = {stars, QStringLiteral("连接浏览器失败"), stars};
    QStringList publish_lines, login_lines, opener_lines;
    bool published = true, logged_in = true;
    {
        test_support::CapturedOutput output;
        published = platforms::run_publish_job(fake_platform(), account, {titled(QStringLiteral("一条"))});
        publish_lines = output.messages();
    }
    {
        test_support::CapturedOutput output;
        logged_in = platforms::run_login_job(fake_platform(), account);
        login_lines = output.messages();
    }
    {
        test_support::CapturedOutput output;
        platforms::run_opener(fake_platform(), account);
        opener_lines = output.messages();
    }
    locations::set_app_path_for_tests(app.path());

    EXPECT_FALSE(published);
    EXPECT_FALSE(logged_in);
    EXPECT_EQ(publish_lines,
              failed + QStringList({QStringLiteral("测试平台发布视频失败：一条（浏览器无法启动）")}));
    EXPECT_EQ(login_lines, failed);
    // The opener prints its line before it tries the browser, so the line comes ahead of the
    // framed error. The publish job differs by adding a failure line for its item after the frame.
    EXPECT_EQ(opener_lines, QStringList({QStringLiteral("正在打开测试平台...")}) + failed);
    EXPECT_TRUE(script.calls.isEmpty());
}

// Login jobs and openers show a visible browser, here on a display of its own.
class VisibleJobTest : public JobRunnerTest {
  protected:
    // A failed ASSERT returns from here at once, and gtest then skips the test body, so no visible
    // browser is started without a display.
    void SetUp() override {
        ASSERT_FALSE(display.display().isEmpty()) << "Xvfb did not start";
        JobRunnerTest::SetUp();
    }
    // A member, so the display is up before SetUp() runs and stays until the fixture is destroyed
    // after the test.
    test_support::VirtualDisplay display;
};

TEST_F(VisibleJobTest, LoginJobQuitsAfterALoginAndLeavesTheBrowserToTheOperatorOtherwise) {
    for (const bool fails : {false, true}) {
        script = Script();
        script.login_fails = fails;
        EXPECT_EQ(platforms::run_login_job(fake_platform(), account), !fails) << fails;
        EXPECT_EQ(script.calls, QStringList({"page for 测试号", "login"})) << fails;
        // Closes the browsers that were left and returns the addresses they showed. This both
        // checks the outcome and clears the way for the next pass: nothing after a login, one
        // window on kHome after a failure.
        EXPECT_EQ(test_support::close_left_open_browsers(), fails ? QStringList({kHome}) : QStringList())
            << fails;
    }
    EXPECT_TRUE(log().contains(QStringLiteral("fake_login_auth: ended without a login")));
}

TEST_F(VisibleJobTest, ALoginWhoseWaitRunsOutSaysSoAndTheBoardShowsNotLoggedIn) {
    script = Script();
    script.login_times_out = true;
    QStringList lines;
    {
        test_support::CapturedOutput output;
        EXPECT_FALSE(platforms::run_login_job(fake_platform(), account));
        lines = output.messages();
    }
    // A timeout gets its own two lines, and the second tells the operator that the window is still
    // there to finish the login in.
    EXPECT_EQ(lines, QStringList({QStringLiteral("测试平台：登录等待超时，未保存登录"),
                                  QStringLiteral("浏览器窗口已保留，可在其中完成登录后再点\"重新授权\"")}));
    const std::optional<store::LoginCheck> check = store::login_check_find(account.id);
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->state, LoginState::NotLoggedIn);
    EXPECT_GT(check->checked_at, 0);
    EXPECT_EQ(test_support::close_left_open_browsers(), QStringList({kHome}));
}

TEST_F(VisibleJobTest, OpenerPrintsItsLineAndLeavesTheBrowserOpenAlsoAfterAnError) {
    for (const bool fails : {false, true}) {
        script = Script();
        script.home_fails = fails;
        QStringList lines;
        {
            test_support::CapturedOutput output;
            platforms::run_opener(fake_platform(), account);
            lines = output.messages();
        }
        // The same single line is expected in both passes: an error on the way to the home page is
        // not shown to the operator, who has the open window in front of them.
        EXPECT_EQ(lines, QStringList({QStringLiteral("正在打开测试平台...")})) << fails;
        EXPECT_EQ(script.calls, QStringList({"page for 测试号", "to_home"})) << fails;
        EXPECT_EQ(test_support::close_left_open_browsers(), QStringList({kHome})) << fails;
    }
}

}  // namespace
