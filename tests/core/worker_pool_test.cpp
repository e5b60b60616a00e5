#include "core/worker_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "core/background_job.h"
#include "core/error.h"
#include "core/log.h"
#include "support/app_dir.h"
#include "support/captured_output.h"

namespace {

using namespace std::chrono_literals;

// Jobs that hold until released, recording how many run at once and in which order they started.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int running = 0;
    int most_running = 0;
    int ended = 0;
    std::vector<int> started;

    void pass(int number) {
        std::unique_lock guard(lock);
        started.push_back(number);
        most_running = std::max(most_running, ++running);
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
        --running;
        ++ended;
        changed.notify_all();
    }
    bool wait_for(const std::function<bool()>& done) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 10s, done);
    }
    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

class BackgroundTest : public ::testing::Test {
  protected:
    void SetUp() override { logger::setup(log_dir.path(), STDERR_FILENO); }
    QString log() const { return QString::fromUtf8(test_support::read_bytes(log_dir.filePath("error"))); }

    QTemporaryDir log_dir;
};

TEST_F(BackgroundTest, PoolRunsThreeAtATimeInQueueOrderAndFreesItselfAfterTheLast) {
    auto gate = std::make_shared<Gate>();
    std::weak_ptr<Gate> held = gate;
    std::vector<core::PoolJob> jobs;
    for (int number = 0; number < 5; ++number)
        jobs.push_back({QStringLiteral("任务%1").arg(number), [gate, number] { gate->pass(number); }});
    core::WorkerPool::start(std::move(jobs));
    std::shared_ptr<Gate> local = gate;
    gate.reset();

    ASSERT_TRUE(local->wait_for([&] { return local->running == 3; }));
    std::this_thread::sleep_for(200ms);
    {
        std::lock_guard guard(local->lock);
        EXPECT_EQ(local->started.size(), 3u) << "a fourth job started while three were running";
    }
    local->release();
    ASSERT_TRUE(local->wait_for([&] { return local->ended == 5; }));
    EXPECT_EQ(local->most_running, 3);
    std::vector<int> first_three(local->started.begin(), local->started.begin() + 3);
    std::sort(first_three.begin(), first_three.end());
    EXPECT_EQ(first_three, std::vector<int>({0, 1, 2}));

    // The pool keeps its jobs (and what they hold) only until the last one has ended.
    local.reset();
    for (int tries = 0; tries < 200 && !held.expired(); ++tries) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(held.expired());
}

TEST_F(BackgroundTest, WhatEscapesAJobIsOneReadableLineAndTheStackGoesToTheLog) {
    struct Case {
        const char* name;
        std::function<void()> job;
        QString line;
    };
    const Case cases[] = {
        {"typed error", [] { throw core::Error("connection refused\nsecond line"); },
         QStringLiteral("音乐列表刷新失败：connection refused")},
        {"foreign exception", [] { throw 42; }, QStringLiteral("音乐列表刷新失败：未知错误")},
    };
    for (const Case& c : cases) {
        test_support::CapturedOutput output;
        core::run_guarded(QStringLiteral("音乐列表刷新"), c.job);
        EXPECT_EQ(output.messages(), QStringList({c.line})) << c.name;
    }
    EXPECT_TRUE(log().contains(QStringLiteral("音乐列表刷新\ncore::Error: connection refused")));
    EXPECT_TRUE(log().contains(QStringLiteral("Traceback")));
}

TEST_F(BackgroundTest, AFailingJobEndsOnlyItselfAndDetachedWorkRunsElsewhere) {
    auto gate = std::make_shared<Gate>();
    gate->open = true;
    std::vector<core::PoolJob> jobs = {
        {QStringLiteral("第一项"), [] { throw core::Error("坏掉了"); }},
        {QStringLiteral("第二项"), [gate] { gate->pass(2); }},
    };
    test_support::CapturedOutput output;
    core::WorkerPool::start(std::move(jobs), 1);
    ASSERT_TRUE(gate->wait_for([&] { return gate->ended == 1; }));

    std::promise<std::thread::id> ran_on;
    core::run_detached(QStringLiteral("后台"), [&] { ran_on.set_value(std::this_thread::get_id()); });
    auto future = ran_on.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
    EXPECT_EQ(output.messages(), QStringList({QStringLiteral("第一项失败：坏掉了")}));
}

}  // namespace
