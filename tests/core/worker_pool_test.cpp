/*
 * Runs core::WorkerPool on real threads and checks how batches are limited, ordered, delayed,
 * reported, stopped and ended. Jobs that need holding block inside a Gate, so a test can wait
 * until a known number of them is running, look at the pool in that state and then let them go.
 * Ends listens to the pool's signals and keeps the batch numbers in the order they arrive. Plain
 * fields written on pool threads should be read under their lock, or once the jobs writing them
 * have ended or are held at the gate.
 */
#include "core/worker_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/background_job.h"
#include "core/error.h"
#include "core/log.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_helpers.h"

namespace {

using namespace std::chrono_literals;

// Jobs that hold until released, recording how many run at once and in which order they started.
struct Gate {
    // Guards the fields below; `changed` is notified after each update so that waiting tests and
    // jobs look again.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int running = 0;
    int most_running = 0;
    int ended = 0;
    std::vector<int> started;

    // Called on a pool thread as the body of a job. It records the start, blocks until the gate is
    // open and then records the end.
    void pass(int number) {
        std::unique_lock guard(lock);
        started.push_back(number);
        // The peak is taken in the same step as the increment, under the lock. With three jobs
        // inside, running goes 1, 2, 3 and the peak stays 3 while they leave and later jobs enter.
        most_running = std::max(most_running, ++running);
        changed.notify_all();
        // Waiting gives up the lock, so other jobs can enter and be counted while this one is
        // held.
        changed.wait(guard, [&] { return open; });
        --running;
        ++ended;
        changed.notify_all();
    }
    // The condition is evaluated with the lock held, so it may read the gate's fields directly but
    // must not lock the gate itself. False means ten seconds passed without it becoming true.
    bool wait_for(const std::function<bool()>& done) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 10s, done);
    }
    // Opens the gate for good: jobs that reach pass() later go straight through.
    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

class BackgroundTest : public ::testing::Test {
  protected:
    // The log goes to a folder that belongs to this one test, so log() reads back only what this
    // test caused.
    void SetUp() override { logger::setup(log_dir.path(), STDERR_FILENO); }
    QString log() const { return QString::fromUtf8(test_support::read_bytes(log_dir.filePath("error"))); }

    QTemporaryDir log_dir;
};

// Numbers run from first to first + count - 1, so (gate, 10, 3) gives jobs 10, 11 and 12. Each
// closure owns a share of the gate, which therefore lives at least as long as the last job.
std::vector<core::PoolJob> gated_jobs(const std::shared_ptr<Gate>& gate, int first, int count) {
    std::vector<core::PoolJob> jobs;
    for (int number = first; number < first + count; ++number)
        jobs.push_back({QStringLiteral("任务%1").arg(number), [gate, number] { gate->pass(number); }});
    return jobs;
}

// The batches a pool reports finished, in order, and how often it reported all of them done.
struct Ends {
    explicit Ends(core::WorkerPool& pool) {
        QObject::connect(&pool, &core::WorkerPool::batchFinished,
                         [this](int batch) { batches.push_back(batch); });
        QObject::connect(&pool, &core::WorkerPool::allFinished, [this] { ++all; });
    }
    // Waits for at least this many ends, so a surplus one does not time out here but shows up when
    // the list is compared.
    bool wait_for(size_t count) {
        return test_support::wait_until([&] { return batches.size() >= count; });
    }
    QObject receiver;
    std::vector<int> batches;
    int all = 0;
};

TEST_F(BackgroundTest, ABatchRunsThreeAtATimeInQueueOrderAndSaysWhenItEnds) {
    core::WorkerPool pool;
    Ends ends(pool);
    auto gate = std::make_shared<Gate>();
    // Watches the gate without owning it, to show later that the pool has let go of its jobs.
    std::weak_ptr<Gate> held = gate;
    const int batch = pool.start(gated_jobs(gate, 0, 5));
    std::shared_ptr<Gate> local = gate;
    gate.reset();

    ASSERT_TRUE(local->wait_for([&] { return local->running == 3; }));
    // A fourth job would start on a free thread of the pool's own, so three busy threads mean three jobs.
    EXPECT_EQ(pool.busy_threads(), 3);
    EXPECT_EQ(pool.running_batches(), 1);
    local->release();
    ASSERT_TRUE(test_support::wait_until([&] { return ends.all == 1; }));
    EXPECT_EQ(ends.batches, std::vector<int>({batch}));
    EXPECT_EQ(local->ended, 5);
    EXPECT_EQ(local->most_running, 3);
    // Three threads may enter the gate in any order, so only the set of the first three is fixed
    // and it is sorted before comparing. The wait for three running jobs above guarantees that
    // there are three entries to take.
    std::vector<int> first_three(local->started.begin(), local->started.begin() + 3);
    std::sort(first_three.begin(), first_three.end());
    EXPECT_EQ(first_three, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(pool.running_batches(), 0);

    // The pool keeps its jobs (and what they hold) only until they have run.
    local.reset();
    // With the test's own share gone, the remaining owners are the job closures, so the weak
    // pointer expires only once these are destroyed.
    EXPECT_TRUE(pool.wait_for_done(10000));
    EXPECT_TRUE(held.expired());
}

TEST_F(BackgroundTest, BatchesRunSideBySideAndEachEndsOnItsOwn) {
    core::WorkerPool pool;
    Ends ends(pool);
    auto slow = std::make_shared<Gate>();
    auto quick = std::make_shared<Gate>();
    // Set before any job knows this gate, so no lock is needed; its jobs will pass without
    // stopping.
    quick->open = true;
    // The last argument limits the batch to one job at a time, so job 1 stays queued while job 0
    // is held.
    const int slow_batch = pool.start(gated_jobs(slow, 0, 2), 1);
    ASSERT_TRUE(slow->wait_for([&] { return slow->running == 1; }));
    const int quick_batch = pool.start(gated_jobs(quick, 10, 3), 1);

    // The one-at-a-time batch holds its thread; the other still runs all of its jobs.
    ASSERT_TRUE(ends.wait_for(1));
    EXPECT_EQ(ends.batches, std::vector<int>({quick_batch}));
    EXPECT_EQ(quick->ended, 3);
    EXPECT_EQ(slow->started, std::vector<int>({0}));
    slow->release();
    ASSERT_TRUE(ends.wait_for(2));
    EXPECT_EQ(ends.batches, std::vector<int>({quick_batch, slow_batch}));
    EXPECT_EQ(slow->started, std::vector<int>({0, 1}));
}

TEST_F(BackgroundTest, TheOwnerWaitsForRunningJobsAndDropsTheQueuedOnes) {
    auto gate = std::make_shared<Gate>();
    {
        // The inner block ends the pool's life while a job is still held; its destructor is what
        // is being tested.
        core::WorkerPool pool;
        pool.start(gated_jobs(gate, 0, 4), 1);
        ASSERT_TRUE(gate->wait_for([&] { return gate->running == 1; }));
        // The destructor blocks the test's thread, so another thread has to open the gate. The
        // pause lets the destructor begin first; with the gate open earlier, job 1 could start
        // before the queue is dropped. The thread is detached and owns a share of the gate, so it
        // needs nothing from this scope.
        std::thread([gate] {
            std::this_thread::sleep_for(100ms);
            gate->release();
        }).detach();
    }
    // Gone only after its running job ended; the three behind it never started.
    EXPECT_EQ(gate->ended, 1);
    EXPECT_EQ(gate->started, std::vector<int>({0}));
}

TEST_F(BackgroundTest, AFollowUpWaitsForItsTimeWhileTheReadyJobsBehindItRun) {
    core::WorkerPool pool;
    Ends ends(pool);
    std::mutex lock;
    std::vector<QString> order;
    // Runs on pool threads, hence the lock around the shared list.
    const auto note = [&](const QString& what) {
        std::lock_guard guard(lock);
        order.push_back(what);
    };
    const auto delay = 300ms;
    std::chrono::steady_clock::time_point due;
    std::chrono::steady_clock::time_point began;
    std::vector<core::PoolJob> jobs;
    jobs.push_back({QStringLiteral("甲"), [&] {
                        note(QStringLiteral("甲"));
                        // Taken inside the job and handed over unchanged, so the start time can be
                        // compared with exactly the moment the pool was given.
                        due = std::chrono::steady_clock::now() + delay;
                        EXPECT_TRUE(core::WorkerPool::follow_up({QStringLiteral("甲二"),
                                                                 [&] {
                                                                     began = std::chrono::steady_clock::now();
                                                                     note(QStringLiteral("甲二"));
                                                                 },
                                                                 due}));
                    }});
    jobs.push_back({QStringLiteral("乙"), [&] { note(QStringLiteral("乙")); }});
    // One worker: the follow-up must not keep it from the job queued behind.
    const int batch = pool.start(std::move(jobs), 1);
    ASSERT_TRUE(ends.wait_for(1));
    EXPECT_EQ(ends.batches, std::vector<int>({batch}));
    // 甲 queues its follow-up for 300 ms later, 乙 runs in the meantime, and 甲二 comes last although
    // it was the first one's continuation.
    EXPECT_EQ(order, std::vector<QString>({"甲", "乙", "甲二"}));
    EXPECT_GE(began, due);
    // Called from the test's own thread there is no running job to follow, so the request is
    // refused.
    EXPECT_FALSE(core::WorkerPool::follow_up({QStringLiteral("线程外"), [] {}}));
}

TEST_F(BackgroundTest, TheOwnerDoesNotWaitForAFollowUpThatIsNotDueYet) {
    bool ran = false;
    // Both flags live outside the inner block because the closures refer to them until the pool is
    // gone. This one is atomic since a pool thread sets it while the test polls it.
    std::atomic<bool> queued{false};
    {
        core::WorkerPool pool;
        pool.run(QStringLiteral("甲"), [&] {
            queued = core::WorkerPool::follow_up(
                {QStringLiteral("甲二"), [&] { ran = true; }, std::chrono::steady_clock::now() + 1h});
        });
        // Without this wait the pool could be destroyed before the follow-up is queued, and the
        // test would show nothing.
        ASSERT_TRUE(test_support::wait_until([&] { return queued.load(); }));
        EXPECT_EQ(pool.running_batches(), 1) << "the batch lasts until its follow-up has run";
    }
    // Reaching this line is half of the check: a destructor that waited for the follow-up would
    // hold the test for an hour.
    EXPECT_FALSE(ran);
}

TEST_F(BackgroundTest, RunThenAnswersOnThePoolsThreadUnlessTheReceiverIsGone) {
    core::WorkerPool pool;
    std::thread::id worked_on;
    std::thread::id answered_on;
    QObject receiver;
    pool.run_then(
        QStringLiteral("读取"), [&] { worked_on = std::this_thread::get_id(); }, &receiver,
        [&] { answered_on = std::this_thread::get_id(); });
    // A default-built thread id stands for no thread, so a different value means the answer has
    // come.
    ASSERT_TRUE(test_support::wait_until([&] { return answered_on != std::thread::id(); }));
    EXPECT_NE(worked_on, std::this_thread::get_id());
    EXPECT_EQ(answered_on, std::this_thread::get_id());

    // A failed job still answers, after its console line; a receiver gone by then hears nothing.
    test_support::CapturedOutput output;
    bool answered = false;
    pool.run_then(
        QStringLiteral("读取"), [] { throw core::Error("坏掉了"); }, &receiver, [&] { answered = true; });
    ASSERT_TRUE(test_support::wait_until([&] { return answered; }));
    auto gone = std::make_unique<QObject>();
    bool gone_answered = false;
    pool.run_then(
        QStringLiteral("读取"), [] { std::this_thread::sleep_for(50ms); }, gone.get(),
        [&] { gone_answered = true; });
    // The job sleeps for 50 ms, which leaves time to destroy the receiver before the answer is
    // due.
    gone.reset();
    ASSERT_TRUE(pool.wait_for_done(10000));
    // Delivers whatever is still queued for this thread, so an answer posted by mistake would be
    // seen by the check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(gone_answered);
    // Exactly one line: the failed job wrote it, and the job whose receiver vanished added none.
    EXPECT_EQ(output.messages(), QStringList({QStringLiteral("读取失败：坏掉了")}));
}

TEST_F(BackgroundTest, JobsReportValuesToTheReceiversThreadAndTheBatchEndComesAfterThem) {
    core::WorkerPool pool;
    std::vector<int> values;
    std::vector<std::thread::id> threads;
    bool ended_after_values = false;
    QObject receiver;
    std::vector<core::PoolJob> jobs;
    // Each job reports twice, its number and ten times its number: 1 and 10, 2 and 20, four values
    // in all.
    for (int number : {1, 2})
        jobs.push_back(
            {QStringLiteral("报告"), [number] {
                 core::WorkerPool::report(number);
                 // A thread the job starts reports through the job's batch as well.
                 std::thread([report = core::WorkerPool::reporter(), number] { report(number * 10); }).join();
             }});
    pool.start(std::move(jobs), 2,
               {&receiver,
                [&](const std::any& value) {
                    values.push_back(std::any_cast<int>(value));
                    threads.push_back(std::this_thread::get_id());
                },
                [&] { ended_after_values = values.size() == 4; }});
    ASSERT_TRUE(test_support::wait_until([&] { return ended_after_values; }));
    // The two jobs run side by side, so the order of their reports is not fixed.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, std::vector<int>({1, 2, 10, 20}));
    for (std::thread::id thread : threads) EXPECT_EQ(thread, std::this_thread::get_id());

    // A receiver gone before its reports arrive hears none of them.
    auto gone = std::make_unique<QObject>();
    int heard = 0;
    std::vector<core::PoolJob> late;
    late.push_back({QStringLiteral("报告"), [] {
                        std::this_thread::sleep_for(50ms);
                        core::WorkerPool::report(3);
                    }});
    // Reports and the batch end raise the same counter, so zero covers both.
    pool.start(std::move(late), 1, {gone.get(), [&](const std::any&) { ++heard; }, [&] { ++heard; }});
    gone.reset();
    ASSERT_TRUE(pool.wait_for_done(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 0);
}

TEST_F(BackgroundTest, AStopDropsTheQueuedJobsTellingEachAndRefusesFollowUps) {
    auto gate = std::make_shared<Gate>();
    core::WorkerPool pool;
    std::mutex lock;
    QStringList dropped;
    const auto job = [&](int number) {
        core::PoolJob queued{QStringLiteral("任务%1").arg(number), [gate, number] { gate->pass(number); }};
        // The number is a parameter of this lambda and must be copied; the lock and the list
        // outlive the call and are used by reference.
        queued.dropped = [&, number] {
            std::lock_guard guard(lock);
            dropped << QStringLiteral("任务%1").arg(number);
        };
        return queued;
    };
    // Starts as true, so only a refusal from follow_up can turn it false.
    std::atomic<bool> follow_up_taken{true};
    std::vector<core::PoolJob> jobs;
    jobs.push_back({QStringLiteral("任务0"), [&, gate] {
                        gate->pass(0);
                        follow_up_taken = core::WorkerPool::follow_up(job(9));
                    }});
    jobs.push_back(job(1));
    jobs.push_back(job(2));
    pool.start(std::move(jobs), 1);
    ASSERT_TRUE(gate->wait_for([&] { return gate->running == 1; }));
    // stop() waits on the test's thread, so the gate is opened from another one. After the pause
    // job 0 asks for follow-up 9 when the stop is already under way.
    std::thread([gate] {
        std::this_thread::sleep_for(100ms);
        gate->release();
    }).detach();
    pool.stop();
    EXPECT_EQ(gate->started, std::vector<int>({0}));
    EXPECT_FALSE(follow_up_taken);
    dropped.sort();
    // Job 9 is in the list as well: a refused follow-up is told that it was dropped, just like the
    // queued jobs 1 and 2.
    EXPECT_EQ(dropped, QStringList({"任务1", "任务2", "任务9"}));
    // Work handed to a stopped pool is dropped at once.
    pool.start({job(5)});
    EXPECT_TRUE(dropped.contains(QStringLiteral("任务5")));
}

TEST_F(BackgroundTest, WhatEscapesAJobIsOneReadableLineAndTheStackGoesToTheLog) {
    struct Case {
        const char* name;
        std::function<void()> job;
        QString line;
    };
    // The first message has two lines, of which the console shows one. The second throws an int,
    // which carries no text, so a fixed wording takes its place.
    const Case cases[] = {
        {"typed error", [] { throw core::Error("connection refused\nsecond line"); },
         QStringLiteral("音乐列表刷新失败：connection refused")},
        {"foreign exception", [] { throw 42; }, QStringLiteral("音乐列表刷新失败：未知错误")},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the lines of the previous one out of the comparison.
        test_support::CapturedOutput output;
        core::run_guarded(QStringLiteral("音乐列表刷新"), c.job);
        EXPECT_EQ(output.messages(), QStringList({c.line})) << c.name;
    }
    // The log names the task on one line and the error's type and message on the next.
    EXPECT_TRUE(log().contains(QStringLiteral("音乐列表刷新\ncore::Error: connection refused")));
    EXPECT_TRUE(log().contains(QStringLiteral("Traceback")));
}

TEST_F(BackgroundTest, AFailingJobEndsOnlyItself) {
    core::WorkerPool pool;
    auto gate = std::make_shared<Gate>();
    gate->open = true;
    std::vector<core::PoolJob> jobs = {
        {QStringLiteral("第一项"), [] { throw core::Error("坏掉了"); }},
        {QStringLiteral("第二项"), [gate] { gate->pass(2); }},
    };
    test_support::CapturedOutput output;
    // With one job at a time the second has to run after the first has thrown, which shows that
    // the worker carries on.
    pool.start(std::move(jobs), 1);
    ASSERT_TRUE(pool.wait_for_done(10000));
    EXPECT_EQ(gate->ended, 1);
    EXPECT_EQ(output.messages(), QStringList({QStringLiteral("第一项失败：坏掉了")}));
}

}  // namespace
