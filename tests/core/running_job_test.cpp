/*
 * Checks the list that core::running_jobs() gives while jobs are open on more than one thread. A
 * RunningJob is listed from construction to destruction, and job_step() and job_wait() act on the
 * calling thread's job, which is why HeldJob keeps a second one open on its own thread. describe()
 * flattens the views to text so that whole lists can be compared.
 */
#include "core/running_job.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using core::JobKind;
using core::JobView;

// A line reads kind, label, step, waited/limit. Outside a wait the last part is -1/0, and an empty
// label leaves two spaces, as in "1  下载 -1/0".
QStringList describe(const std::vector<JobView>& jobs) {
    QStringList lines;
    for (const JobView& job : jobs)
        lines << QStringLiteral("%1 %2 %3 %4/%5")
                     .arg(static_cast<int>(job.kind))
                     .arg(job.label, job.step)
                     .arg(job.waited)
                     .arg(job.wait_limit);
    return lines;
}

// Runs a job on a thread of its own and holds it open until released.
class HeldJob {
  public:
    // Returns only once the job is listed and its step set, because the thread raises started_
    // after both; a test can then read the list without a race.
    HeldJob(JobKind kind, QString label, QString step)
        : thread_([this, kind, label, step] {
              const core::RunningJob job(kind, label);
              core::job_step(step);
              std::unique_lock lock(mutex_);
              started_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return released_; });
          }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_; });
    }
    // The lock must be given up before join(), since the thread needs the mutex to leave its wait.
    // The job ends with the thread's function, so it is off the list when the destructor returns.
    ~HeldJob() {
        {
            std::lock_guard guard(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
    // Declared last so that the mutex, condition variable and flags exist before the thread starts
    // to use them.
    std::thread thread_;
};

TEST(RunningJob, EachThreadReportsIntoItsOwnJobAndAnEndedJobLeaves) {
    core::job_step(QStringLiteral("no job on this thread"));
    EXPECT_TRUE(core::running_jobs().empty());
    {
        HeldJob download(JobKind::download, {}, QStringLiteral("下载"));
        {
            const core::RunningJob publish(JobKind::publish, QStringLiteral("今日头条"));
            core::job_step(QStringLiteral("上传视频"));
            EXPECT_EQ(describe(core::running_jobs()),
                      (QStringList{"1  下载 -1/0", "0 今日头条 上传视频 -1/0"}));
            // A wait that has just begun shows 0/300, and the next plain step puts the counters
            // back to -1/0.
            core::job_wait(QStringLiteral("等待上传完成"), 300);
            EXPECT_EQ(describe(core::running_jobs()).last(), QStringLiteral("0 今日头条 等待上传完成 0/300"));
            core::job_step(QStringLiteral("填写标题和简介"));
            EXPECT_EQ(describe(core::running_jobs()).last(),
                      QStringLiteral("0 今日头条 填写标题和简介 -1/0"));
        }
        EXPECT_EQ(describe(core::running_jobs()), QStringList{"1  下载 -1/0"});
        core::job_step(QStringLiteral("after the job ended"));
        EXPECT_EQ(describe(core::running_jobs()), QStringList{"1  下载 -1/0"});
    }
    EXPECT_TRUE(core::running_jobs().empty());
}

TEST(RunningJob, APausingJobCountsDownAndTheThreadKeepsItsOwnJob) {
    const core::RunningJob publish(JobKind::publish, QStringLiteral("今日头条"));
    core::job_step(QStringLiteral("发布视频：一"));
    std::unique_ptr<core::RunningJob> pausing = core::RunningJob::pausing(
        JobKind::publish, QStringLiteral("新浪微博"), QStringLiteral("发布间隔"), 600);
    const std::vector<JobView> jobs = core::running_jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(describe(jobs).last(), QStringLiteral("0 新浪微博 发布间隔 0/600"));
    EXPECT_TRUE(jobs.back().counts_down);
    EXPECT_FALSE(jobs.front().counts_down);
    // Steps still reach the thread's own job, also once the pause has ended on this thread.
    core::job_step(QStringLiteral("发布视频：二"));
    // The pause is ended on a different thread from the one that made it; join() makes sure it is
    // gone before the list is read.
    std::thread([&pausing] { pausing.reset(); }).join();
    core::job_step(QStringLiteral("发布视频：三"));
    EXPECT_EQ(describe(core::running_jobs()), QStringList{"0 今日头条 发布视频：三 -1/0"});
}

}  // namespace
