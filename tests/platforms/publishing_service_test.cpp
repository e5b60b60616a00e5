/*
 * Checks how a publish run is spread over accounts, using jobs that are swapped in through
 * ReplacedJobs and open no browser. The service hands each account's job to the worker pool, and
 * its jobFinished and runFinished signals arrive through the event loop of the service's own
 * thread, so the tests wait with wait_until(). What the jobs record is written on pool threads and
 * is guarded by a mutex or an atomic. The paced tests measure the time between one item's end and
 * the next one's start on the same account.
 */
#include "platforms/publishing_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "core/running_job.h"
#include "core/worker_pool.h"
#include "store/db.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_helpers.h"
#include "support/qt_print.h"
#include "support/replaced_jobs.h"

namespace {

using test_support::wait_until;

// Each account is named after its tag, for example user_weibo, so a recorded call or a printed
// line shows whose it is.
AccountMap accounts_of(const QStringList& tags) {
    AccountMap accounts;
    for (const QString& tag : tags)
        accounts.emplace(tag, test_support::make_account(tag, QStringLiteral("user_") + tag));
    return accounts;
}

// A title is enough because the replaced jobs never open the video file.
VideoItem titled(const QString& title) {
    VideoItem item;
    item.video_title = title;
    return item;
}

// Covers four endings in one run: a job that returns true, one that returns false, one that
// throws, and a platform with no job at all.
TEST(PublishingService, EachAccountsJobGetsTheWholeListAndEveryEndIsReportedQueued) {
    test_support::TestAppDir app;
    std::mutex lock;
    QStringList calls;
    // The returned lambda holds tag, result and throws by value because recorder's own parameters
    // are gone by the time the job runs. The lock and the list are captured by reference and must
    // outlive the run.
    const auto recorder = [&](const QString& tag, bool result, bool throws) {
        return [&, tag, result, throws](qint64 gid, const AccountRecord& account,
                                        const std::vector<VideoItem>& items) {
            {
                // Several jobs may run at once on different pool threads. The inner scope frees
                // the lock before the job throws or returns.
                std::lock_guard guard(lock);
                calls << QStringLiteral("%1 %2 %3 %4")
                             .arg(tag)
                             .arg(gid)
                             .arg(account.username)
                             .arg(items.size());
            }
            // Thrown after the call is recorded, so the test can tell a job that ran and failed
            // from one that never started.
            if (throws) throw std::runtime_error("escaped");
            return result;
        };
    };
    test_support::ReplacedJobs toutiao(QStringLiteral("toutiao"));
    toutiao.publish(recorder(QStringLiteral("toutiao"), true, false));
    test_support::ReplacedJobs weibo(QStringLiteral("weibo"));
    weibo.publish(recorder(QStringLiteral("weibo"), false, false));
    test_support::ReplacedJobs douyin(QStringLiteral("douyin"));
    douyin.publish(recorder(QStringLiteral("douyin"), true, true));
    test_support::ReplacedJobs sohu(QStringLiteral("sohu"));
    // An empty function leaves the platform without a publish job.
    sohu.publish({});
    const AccountMap accounts = accounts_of({"toutiao", "weibo", "douyin", "sohu"});

    core::WorkerPool pool;
    platforms::PublishingService service(pool);
    std::map<QString, bool> reported;
    int runs_finished = 0;
    bool on_own_thread = true;
    // Connected without a context object, the lambda runs directly on whichever thread emits the
    // signal. That is why currentThread() shows where the report came from, and why the unguarded
    // map relies on that being the service's thread.
    QObject::connect(&service, &platforms::PublishingService::jobFinished,
                     [&](const QString& tag, bool published) {
                         reported[tag] = published;
                         on_own_thread = on_own_thread && QThread::currentThread() == service.thread();
                     });
    QObject::connect(&service, &platforms::PublishingService::runFinished, [&] { ++runs_finished; });
    QStringList lines;
    bool ended = false;
    {
        test_support::CapturedOutput output;
        // Group 7 and two items come back in each recorded call: "toutiao 7 user_toutiao 2" means
        // one call with the whole list, not one call per item.
        service.publish(7, accounts, {titled(QStringLiteral("一")), titled(QStringLiteral("二"))});
        // Reports arrive through the event loop of the service's thread, never from the pool's threads.
        ended = wait_until([&] { return runs_finished == 1; });
        // The escaped job's line is printed by its thread after it reported, so the pool is waited for too.
        EXPECT_TRUE(pool.wait_for_done(10000));
        lines = output.messages();
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(on_own_thread);
    // A thrown exception is reported as false, just like a job that returns false. Sohu has no
    // entry, as no job ran for it, and the run still finishes.
    EXPECT_EQ(reported, (std::map<QString, bool>{{"douyin", false}, {"toutiao", true}, {"weibo", false}}));
    // The jobs run side by side, so the order of their calls is not fixed.
    calls.sort();
    EXPECT_EQ(calls,
              QStringList({"douyin 7 user_douyin 2", "toutiao 7 user_toutiao 2", "weibo 7 user_weibo 2"}));
    // The start line and the escaped job's line race each other; the missing job is told first.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("没有publish_sohu_video方法"));
    EXPECT_TRUE(lines.contains(QStringLiteral("开始发布任务。。。")));
    EXPECT_TRUE(lines.contains(QStringLiteral("抖音发布任务失败：escaped")));
}

// The job is held until the service has been destroyed and must then still be able to finish. It
// is started with an empty item list, which does not keep it from running.
TEST(PublishingService, RunsOutliveTheServiceThatStartedThem) {
    test_support::TestAppDir app;
    auto release = std::make_shared<std::promise<void>>();
    // A shared_future can be copied, so the lambda that captures it stays copyable; with a plain
    // future it could only be moved.
    std::shared_future<void> released = release->get_future().share();
    // Held through a shared_ptr that the job copies, so the promise lives as long as either side
    // needs it, even if the test gives up waiting first.
    auto ended = std::make_shared<std::promise<void>>();
    test_support::ReplacedJobs toutiao(QStringLiteral("toutiao"));
    toutiao.publish([released, ended](qint64, const AccountRecord&, const std::vector<VideoItem>&) {
        released.wait();
        ended->set_value();
        return true;
    });
    // Declared outside the service's scope because the pool's thread is still running the job when
    // the service goes away.
    core::WorkerPool pool;
    {
        platforms::PublishingService service(pool);
        service.publish(1, accounts_of({"toutiao"}), {});
    }
    // Released only after the service is gone, so the rest of the job surely runs without it.
    release->set_value();
    EXPECT_EQ(ended->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(PublishingService, AnAccountWhosePasswordIsLostIsToldAndStillTriesItsSavedLogin) {
    test_support::TestAppDir app;
    // Atomic because the job counts on a pool thread while the test reads on its own.
    std::atomic<int> runs{0};
    test_support::ReplacedJobs weibo(QStringLiteral("weibo"));
    weibo.publish([&](qint64, const AccountRecord&, const std::vector<VideoItem>&) {
        ++runs;
        return true;
    });
    AccountMap accounts = accounts_of({"weibo"});
    // Set on the record handed to publish(), which is what the warning goes by.
    accounts.at("weibo").password_lost = true;
    core::WorkerPool pool;
    platforms::PublishingService service(pool);
    bool ended = false;
    QObject::connect(&service, &platforms::PublishingService::runFinished, [&] { ended = true; });
    QStringList lines;
    {
        test_support::CapturedOutput output;
        service.publish(1, accounts, {titled(QStringLiteral("一"))});
        ASSERT_TRUE(wait_until([&] { return ended; }));
        lines = output.messages();
    }
    // Comparing the whole list fixes the order as well: the warning about the password comes
    // before the start line.
    EXPECT_EQ(lines, QStringList({"新浪微博账号user_weibo保存的密码无法读取，请在\"账号管理\"中重新输入密码",
                                  "开始发布任务。。。"}));
    // The warning does not take the account out of the run; its job is still called once.
    EXPECT_EQ(runs, 1);
}

using Clock = std::chrono::steady_clock;

// One piece of a run as the stand-in job saw it: whose, its first title and how many items, and when.
struct Piece {
    QString tag;
    QString title;
    std::size_t items = 0;
    // Both times come from a steady clock, so the measured gaps do not shift when the system time
    // is changed.
    Clock::time_point began;
    Clock::time_point ended;
};

// Stand-in publish jobs that take a moment and record every piece they are handed.
struct PieceLog {
    // Guards pieces, which pool threads append to while the test thread reads.
    std::mutex lock;
    std::vector<Piece> pieces;

    // The job captures this, so the log must outlive the jobs. The tests declare it before the
    // ReplacedJobs and the pool, and wait for the pool before they read the results.
    platforms::PublishJob recorder(const QString& tag) {
        return [this, tag](qint64, const AccountRecord&, const std::vector<VideoItem>& items) {
            // at(0) throws on an empty list, so these jobs need at least one item per call.
            Piece piece{tag, items.at(0).video_title, items.size(), Clock::now(), {}};
            // Gives each piece a length of its own, so that a pace counted from an item's start
            // instead of its end would come out about 20 ms short. No lock is held meanwhile, so
            // the recorder does not hold up other accounts.
            QThread::msleep(20);
            piece.ended = Clock::now();
            std::lock_guard guard(lock);
            pieces.push_back(piece);
            return true;
        };
    }
    bool any() {
        std::lock_guard guard(lock);
        return !pieces.empty();
    }
    // One account's pieces in the order they began.
    std::vector<Piece> of(const QString& tag) {
        std::lock_guard guard(lock);
        std::vector<Piece> found;
        for (const Piece& piece : pieces)
            if (piece.tag == tag) found.push_back(piece);
        std::sort(found.begin(), found.end(),
                  [](const Piece& a, const Piece& b) { return a.began < b.began; });
        return found;
    }
};

// With a pace the job is called once per item instead of once with the whole list. The single
// worker shows that the waiting is done off the pool: if Toutiao's wait kept the thread, Weibo's
// first item could not start before Toutiao's second.
TEST(PublishingService, APaceKeepsAnAccountsItemsApartWhileAnotherAccountGoesOnMeanwhile) {
    test_support::TestAppDir app;
    // One job at a time, so a wait that held its thread would hold up the other account too.
    QFile settings(app.file(QStringLiteral("static/publishing.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"publish_workers": 1})");
    // Closed, and so flushed to disk, before the pool and the service are created.
    settings.close();
    PieceLog log;
    test_support::ReplacedJobs toutiao(QStringLiteral("toutiao"));
    toutiao.publish(log.recorder(QStringLiteral("toutiao")));
    test_support::ReplacedJobs weibo(QStringLiteral("weibo"));
    weibo.publish(log.recorder(QStringLiteral("weibo")));

    core::WorkerPool pool;
    platforms::PublishingService service(pool);
    std::map<QString, bool> reported;
    int runs_finished = 0;
    QObject::connect(&service, &platforms::PublishingService::jobFinished,
                     [&](const QString& tag, bool published) { reported[tag] = published; });
    QObject::connect(&service, &platforms::PublishingService::runFinished, [&] { ++runs_finished; });
    const auto pace = std::chrono::milliseconds(400);
    {
        test_support::CapturedOutput output;
        service.publish(1, accounts_of({"toutiao", "weibo"}),
                        {titled(QStringLiteral("一")), titled(QStringLiteral("二"))}, pace);
        // The account sitting out its pace is on the status line with its time left.
        EXPECT_TRUE(wait_until([] {
            for (const core::JobView& job : core::running_jobs())
                if (job.counts_down && job.step == QStringLiteral("等待发布间隔")) return true;
            return false;
        }));
        ASSERT_TRUE(wait_until([&] { return runs_finished == 1; }));
        ASSERT_TRUE(pool.wait_for_done(10000));
    }
    for (const char* tag : {"toutiao", "weibo"}) {
        const std::vector<Piece> pieces = log.of(QString::fromLatin1(tag));
        // An ASSERT, because the lines below index both pieces.
        ASSERT_EQ(pieces.size(), 2u) << tag;
        EXPECT_EQ(pieces[0].title, QStringLiteral("一")) << tag;
        EXPECT_EQ(pieces[1].title, QStringLiteral("二")) << tag;
        for (const Piece& piece : pieces) EXPECT_EQ(piece.items, 1u) << tag;
        // Measured from the end of the first item to the start of the second, so a slow upload
        // does not eat into the 400 ms.
        EXPECT_GE(pieces[1].began - pieces[0].ended, pace) << tag;
    }
    // Weibo's first item went up while Toutiao sat out its pace.
    EXPECT_LT(log.of(QStringLiteral("weibo"))[0].began, log.of(QStringLiteral("toutiao"))[1].began);
    EXPECT_EQ(reported, (std::map<QString, bool>{{"toutiao", true}, {"weibo", true}}));
    // Four job calls, two for each account, still make up one run and end in one signal.
    EXPECT_EQ(runs_finished, 1);
    EXPECT_TRUE(core::running_jobs().empty());
}

// Three runs are started on one Toutiao account, with 2, 2 and 1 items. The pace must hold between
// neighbouring items whichever run they belong to, not just within a run.
TEST(PublishingService, AnAccountsPaceHoldsAcrossRunsWhileAnotherAccountGoesOn) {
    test_support::TestAppDir app;
    PieceLog log;
    test_support::ReplacedJobs toutiao(QStringLiteral("toutiao"));
    toutiao.publish(log.recorder(QStringLiteral("toutiao")));
    test_support::ReplacedJobs weibo(QStringLiteral("weibo"));
    weibo.publish(log.recorder(QStringLiteral("weibo")));

    core::WorkerPool pool;
    platforms::PublishingService service(pool);
    int runs_finished = 0;
    QObject::connect(&service, &platforms::PublishingService::runFinished, [&] { ++runs_finished; });
    const AccountMap both = accounts_of({"toutiao", "weibo"});
    AccountMap toutiao_only;
    // Takes the record from both, so the later runs use the very same account and not a second one
    // on the same platform.
    toutiao_only.emplace(QStringLiteral("toutiao"), both.at(QStringLiteral("toutiao")));
    const auto pace = std::chrono::milliseconds(500);
    {
        test_support::CapturedOutput output;
        // Two paced runs due close together on the same Toutiao account, and an immediate one beside them.
        service.publish(1, both, {titled(QStringLiteral("甲一")), titled(QStringLiteral("甲二"))}, pace);
        // The next runs start only once some item has gone through, so they meet a run already in
        // progress.
        ASSERT_TRUE(wait_until([&] { return log.any(); }));
        service.publish(1, toutiao_only, {titled(QStringLiteral("乙一")), titled(QStringLiteral("乙二"))},
                        pace);
        // This run has no pace of its own, yet its item must keep the distance from the paced
        // items around it.
        service.publish(1, toutiao_only, {titled(QStringLiteral("丙"))});
        // Five items have four gaps of 500 ms, so the runs need at least two seconds; the limit
        // leaves ample room above that.
        ASSERT_TRUE(wait_until([&] { return runs_finished == 3; }, 20000));
        ASSERT_TRUE(pool.wait_for_done(10000));
    }
    const std::vector<Piece> on_toutiao = log.of(QStringLiteral("toutiao"));
    const std::vector<Piece> on_weibo = log.of(QStringLiteral("weibo"));
    ASSERT_EQ(on_toutiao.size(), 5u);
    ASSERT_EQ(on_weibo.size(), 2u);
    // Checks neighbours in the order they began and does not fix how the runs interleave. Starting
    // at 1 gives each item a predecessor.
    for (std::size_t i = 1; i < on_toutiao.size(); ++i)
        EXPECT_GE(on_toutiao[i].began - on_toutiao[i - 1].ended, pace)
            << on_toutiao[i - 1].title.toStdString() << " then " << on_toutiao[i].title.toStdString();
    // Weibo's second item went up while Toutiao still had three of its items to space out.
    EXPECT_LT(on_weibo[1].began, on_toutiao[2].began);
    EXPECT_TRUE(core::running_jobs().empty());
}

}  // namespace
