/*
 * Moves a hand-set clock past the due times of scheduled runs and checks whether the service
 * starts them, asks about them or announces them. A started run passes through the publishing
 * service and the worker pool to a replaced job, which records it in published_ under lock_, while
 * missed runs arrive by signal in missed_. Tests create the service, call begin(), change clock_
 * and then wait for a result, or let several ticks pass to show that there is none. Runs live in
 * the database, so they outlast the service object that stored them.
 */
#include "platforms/schedule_service.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <atomic>
#include <mutex>

#include "core/worker_pool.h"
#include "platforms/publishing_service.h"
#include "store/db.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/other_connection.h"
#include "support/qt_helpers.h"
#include "support/replaced_jobs.h"

namespace {

using namespace std::chrono_literals;
using test_support::wait_until;

// Short enough that waiting through ten ticks costs a test 200 ms.
constexpr auto kTestTick = 20ms;

// A group with switched-on Toutiao and Weibo accounts whose publish jobs only record what they were given.
class ScheduleServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store::account_group_create(QStringLiteral("分组"));
        // The group is stored first because its id goes into both accounts and into the runs built
        // by run_at().
        gid_ = store::account_group_select().back().id;
        for (const char* tag : {"toutiao", "weibo"}) {
            AccountItem item;
            item.platform_tag = QString::fromLatin1(tag);
            item.username = QStringLiteral("user_") + item.platform_tag;
            item.is_open = 1;
            item.gid = gid_;
            store::setting_account_update({item});
        }
        for (auto* jobs : {&toutiao_, &weibo_})
            jobs->publish(
                [this](qint64 gid, const AccountRecord& account, const std::vector<VideoItem>& items) {
                    // A job may run on a worker thread while the test reads the list, so writer
                    // and reader both take lock_.
                    std::lock_guard guard(lock_);
                    QStringList titles;
                    for (const VideoItem& item : items) titles << item.video_title;
                    // One entry per account and run: for group 1 and the Weibo account it reads "1
                    // user_weibo 早+晚". The last two values are filled in by a single arg() call,
                    // so a percent sign in a username is not taken for a placeholder.
                    published_ << QStringLiteral("%1 %2 %3").arg(gid).arg(account.username, titles.join('+'));
                    return true;
                });
    }

    std::unique_ptr<platforms::ScheduleService> make_service() {
        // The service gets a function that reads clock_ on every call, so a later assignment to
        // clock_ reaches a service that is already running. missedRuns is connected here, before a
        // test can call begin(), so that no early report is lost.
        auto service = std::make_unique<platforms::ScheduleService>(
            publishing_, [this] { return clock_; }, kTestTick);
        QObject::connect(service.get(), &platforms::ScheduleService::missedRuns,
                         [this](const std::vector<ScheduledRun>& runs) {
                             for (const ScheduledRun& run : runs) missed_.push_back(run.id);
                         });
        return service;
    }

    // The two items differ in title, keys and original, which lets the restart test see that
    // lists, numbers and item order survive storage.
    ScheduledRun run_at(const QDateTime& due, const QStringList& platforms = {"toutiao"}) const {
        ScheduledRun run;
        run.due = due;
        run.gid = gid_;
        run.platforms = platforms;
        VideoItem first;
        first.video_title = QStringLiteral("早");
        first.keys = QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
        VideoItem second;
        second.video_title = QStringLiteral("晚");
        second.original = 2;
        run.items = {first, second};
        run.pace_seconds = 0;
        return run;
    }

    QStringList published() {
        std::lock_guard guard(lock_);
        return published_;
    }

    // Lets the service look a few times more, to show that nothing else happens.
    static void let_it_tick() {
        // The condition is never true, so the wait lasts its full 10 * 20 = 200 ms.
        wait_until([] { return false; }, 10 * kTestTick.count());
    }

    // Declared first, so it is built before the members below and destroyed after them.
    test_support::TestAppDir app_;
    qint64 gid_ = 0;
    // Time stands still until a test assigns a new value, which makes the seconds before or after
    // a due time exact.
    QDateTime clock_ = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    test_support::ReplacedJobs toutiao_{QStringLiteral("toutiao")};
    test_support::ReplacedJobs weibo_{QStringLiteral("weibo")};
    core::WorkerPool pool_;
    platforms::PublishingService publishing_{pool_};
    std::vector<qint64> missed_;
    std::mutex lock_;
    QStringList published_;
};

TEST_F(ScheduleServiceTest, ADueRunStartsOnceWithItsPlatformsAndACancelledOneNever) {
    const std::unique_ptr<platforms::ScheduleService> service = make_service();
    service->begin();
    // Both runs are due at the same moment and differ in platform, so a record for user_toutiao
    // would show that the cancelled one had started.
    service->schedule(run_at(clock_.addSecs(2), {"weibo"}));
    const qint64 cancelled = service->schedule(run_at(clock_.addSecs(2), {"toutiao"}));
    service->cancel(cancelled);
    int started = 0;
    QObject::connect(service.get(), &platforms::ScheduleService::runStarted, [&] { ++started; });
    let_it_tick();
    EXPECT_TRUE(published().isEmpty()) << "not due yet";

    clock_ = clock_.addSecs(2);
    ASSERT_TRUE(wait_until([&] { return !published().isEmpty(); }));
    // The record is written from inside the job, which may still be running when the entry
    // appears, so the pool is drained before the test goes on.
    ASSERT_TRUE(pool_.wait_for_done(10000));
    let_it_tick();
    // Comparing the whole list rules out a second start during the extra ticks as well as a start
    // on the other platform.
    EXPECT_EQ(published(), QStringList{QStringLiteral("%1 user_weibo 早+晚").arg(gid_)});
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(service->runs().empty());
    EXPECT_TRUE(missed_.empty());
}

TEST_F(ScheduleServiceTest, ARunKeptAcrossARestartIsAskedAboutWhenItsTimePassedWhileClosed) {
    const QString db_path = app_.file(QStringLiteral("db.db"));
    const ScheduledRun stored = run_at(clock_.addSecs(600), {"toutiao", "weibo"});
    qint64 accepted = 0;
    qint64 declined = 0;
    {
        // The inner scope destroys the first service before the database it works on is closed.
        const std::unique_ptr<platforms::ScheduleService> before = make_service();
        accepted = before->schedule(stored);
        declined = before->schedule(run_at(clock_.addSecs(900)));
    }
    // The program ends; it starts again after both runs were due, on a new connection to the same file.
    store::DB::close();
    store::DB::open(db_path, app_.file(QStringLiteral("static/ins.sql")));
    // The runs are now 600 and 300 seconds late. That is under an hour, yet they must be asked
    // about, because their time passed while no service was running.
    clock_ = clock_.addSecs(1200);
    const std::unique_ptr<platforms::ScheduleService> after = make_service();
    // Read before begin(), so the runs are checked as loaded from the file, before the service
    // acts on them.
    const std::vector<ScheduledRun> kept = after->runs();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, accepted);
    EXPECT_EQ(kept[0].due, stored.due);
    EXPECT_EQ(kept[0].gid, gid_);
    EXPECT_EQ(kept[0].platforms, stored.platforms);
    ASSERT_EQ(kept[0].items.size(), 2u);
    EXPECT_EQ(kept[0].items[0].keys, stored.items[0].keys);
    EXPECT_EQ(kept[0].items[1].original, 2);

    after->begin();
    ASSERT_TRUE(wait_until([&] { return missed_.size() == 2; }));
    let_it_tick();
    EXPECT_EQ(missed_, std::vector<qint64>({accepted, declined})) << "asked once each";
    EXPECT_TRUE(published().isEmpty()) << "a missed run never starts unasked";

    after->cancel(declined);
    after->start_now(accepted);
    // One accepted run gives two records because it names two platforms.
    ASSERT_TRUE(wait_until([&] { return published().size() == 2; }));
    ASSERT_TRUE(pool_.wait_for_done(10000));
    QStringList runs = published();
    // The two platforms may finish in either order, so the records are sorted before they are
    // compared.
    runs.sort();
    EXPECT_EQ(runs, QStringList({QStringLiteral("%1 user_toutiao 早+晚").arg(gid_),
                                 QStringLiteral("%1 user_weibo 早+晚").arg(gid_)}));
    EXPECT_TRUE(after->runs().empty());
}

TEST_F(ScheduleServiceTest, AfterASleepARunStartsWhenLessThanAnHourLateAndIsAskedAboutOtherwise) {
    struct Case {
        const char* name;
        qint64 late_seconds;
        bool starts;
    };
    // The limit is 3600 seconds: 300 is well inside it and 3601 is one second past it.
    const Case cases[] = {{"a few minutes late", 300, true}, {"just over an hour late", 3601, false}};
    for (const Case& c : cases) {
        // Cleared without the lock, which holds because the previous round drained the pool and no
        // job is left to write.
        published_.clear();
        missed_.clear();
        const std::unique_ptr<platforms::ScheduleService> service = make_service();
        const qint64 id = service->schedule(run_at(clock_.addSecs(60)));
        // The service must be running before the clock jumps. Begun afterwards, this would be the
        // restart case, where even a run 300 seconds late is asked about.
        service->begin();
        let_it_tick();
        // The machine sleeps through the due time; the wall clock has moved on when it wakes.
        clock_ = clock_.addSecs(60 + c.late_seconds);
        // Waits for either outcome, so a wrong one is caught by the checks below instead of
        // running into the time limit.
        ASSERT_TRUE(wait_until([&] { return !published().isEmpty() || !missed_.empty(); })) << c.name;
        ASSERT_TRUE(pool_.wait_for_done(10000));
        EXPECT_EQ(published().size(), c.starts ? 1 : 0) << c.name;
        EXPECT_EQ(missed_, c.starts ? std::vector<qint64>{} : std::vector<qint64>{id}) << c.name;
        // A run that was only asked about stays stored, so it is removed before another service
        // could load it.
        service->cancel(id);
    }
}

TEST_F(ScheduleServiceTest, AMovedRunKeepsToItsNewTimeAndIsToldOnceWithinTheHourOfIt) {
    const std::unique_ptr<platforms::ScheduleService> service = make_service();
    std::vector<qint64> soon;
    QObject::connect(service.get(), &platforms::ScheduleService::dueSoon,
                     [&](const ScheduledRun& run) { soon.push_back(run.id); });
    // Due in 7200 seconds, outside the hour in which a run is announced. After the step of 3700
    // below, 3500 remain and the notice is expected.
    const qint64 id = service->schedule(run_at(clock_.addSecs(7200)));
    service->begin();
    let_it_tick();
    EXPECT_TRUE(soon.empty());

    clock_ = clock_.addSecs(3700);
    ASSERT_TRUE(wait_until([&] { return !soon.empty(); }));
    let_it_tick();
    EXPECT_EQ(soon, std::vector<qint64>{id});

    // Moved a day later: the old time passes without a start, the new one is told of again.
    service->move(id, clock_.addSecs(86400));
    // Counted from the start, the clock is now at 7300, past the old due time of 7200 but far from
    // the new one at 3700 + 86400 = 90100.
    clock_ = clock_.addSecs(3600);
    let_it_tick();
    EXPECT_TRUE(published().isEmpty());
    // Leaves 1800 seconds before the new due time, so a second notice must come first; the next
    // step lands exactly on it and the run starts.
    clock_ = clock_.addSecs(86400 - 3600 - 1800);
    ASSERT_TRUE(wait_until([&] { return soon.size() == 2; }));
    clock_ = clock_.addSecs(1800);
    ASSERT_TRUE(wait_until([&] { return !published().isEmpty(); }));
    ASSERT_TRUE(pool_.wait_for_done(10000));
    EXPECT_TRUE(missed_.empty());
}

TEST_F(ScheduleServiceTest, ADueRunWhileAnotherProgramHoldsTheWriteLockIsToldOnceAndStartsOnceItIsFree) {
    const std::unique_ptr<platforms::ScheduleService> service = make_service();
    service->schedule(run_at(clock_.addSecs(2)));
    service->begin();
    let_it_tick();
    test_support::CapturedOutput output;
    // Counts the lines saying that a run cannot start for now. The captured output keeps growing,
    // so the count covers everything since the capture began.
    const auto told = [&] { return output.messages().filter(QStringLiteral("暂时无法开始")).size(); };
    {
        test_support::OtherConnection other(app_.file(QStringLiteral("db.db")));
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for the first write,
        // so the service cannot record a start from here on.
        other.exec("BEGIN IMMEDIATE");
        other.exec("INSERT INTO account_group (name) VALUES ('other')");
        clock_ = clock_.addSecs(2);
        // Each look waits out the store's busy limit before its claim fails.
        ASSERT_TRUE(wait_until([&] { return told() > 0; }, 30000));
        // Gives the service another second of failed attempts, to show that the line is not
        // repeated.
        wait_until([] { return false; }, 1000);
        EXPECT_EQ(told(), 1) << output.text().toStdString();
        EXPECT_TRUE(published().isEmpty());
        // Releases the lock and drops the inserted group, so the only lasting effect on the
        // service is the delay.
        other.exec("ROLLBACK");
    }
    ASSERT_TRUE(wait_until([&] { return !published().isEmpty(); }, 30000));
    ASSERT_TRUE(pool_.wait_for_done(10000));
    let_it_tick();
    // A single record shows that the failed attempts did not pile up into several starts.
    EXPECT_EQ(published(), QStringList{QStringLiteral("%1 user_toutiao 早+晚").arg(gid_)});
    EXPECT_TRUE(service->runs().empty());
    EXPECT_EQ(told(), 1);
    EXPECT_TRUE(output.messages().filter(QStringLiteral("数据库正被其他程序占用")).size() == 1)
        << output.text().toStdString();
}

TEST_F(ScheduleServiceTest, ARunWhoseItemsOrTimeCannotBeReadIsNeverStartedAskedAboutOrToldOf) {
    const std::unique_ptr<platforms::ScheduleService> service = make_service();
    std::vector<qint64> soon;
    QObject::connect(service.get(), &platforms::ScheduleService::dueSoon,
                     [&](const ScheduledRun& run) { soon.push_back(run.id); });
    // The order of these two calls matters: the first run gets the lower id, and the updates below
    // find their rows by min(id) and max(id).
    const qint64 bad_items = service->schedule(run_at(clock_.addSecs(-60)));
    const qint64 bad_time = service->schedule(run_at(clock_.addSecs(60)));
    test_support::OtherConnection other(app_.file(QStringLiteral("db.db")));
    other.exec(
        "UPDATE scheduled_run SET items = 'not a list' WHERE id = (SELECT min(id) FROM scheduled_run)");
    other.exec("UPDATE scheduled_run SET due_at = '' WHERE id = (SELECT max(id) FROM scheduled_run)");

    std::vector<ScheduledRun> runs = service->runs();
    ASSERT_EQ(runs.size(), 2u);
    // Damaged runs stay in the list with a mark, so they can still be shown and cancelled.
    for (const ScheduledRun& run : runs) EXPECT_TRUE(run.damaged) << run.id;
    service->begin();
    // By their original times both runs would now be overdue, by 180 and 60 seconds, so the
    // silence that follows comes from the damage.
    clock_ = clock_.addSecs(120);
    let_it_tick();
    // Even an explicit request must not start a damaged run.
    service->start_now(bad_items);
    service->start_now(bad_time);
    let_it_tick();
    EXPECT_TRUE(missed_.empty());
    EXPECT_TRUE(soon.empty());
    EXPECT_TRUE(published().isEmpty());
    // Read through the other connection: both rows are still there and neither has been marked as
    // started.
    EXPECT_EQ(other.text("SELECT count(*) FROM scheduled_run WHERE started_at = ''"), QStringLiteral("2"));
    service->cancel(bad_items);
    service->cancel(bad_time);
    EXPECT_TRUE(service->runs().empty());
}

}  // namespace
