#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace core {

// One piece of work for the pool; `what` names it for the operator if it fails (see run_guarded). A job is
// not taken before `not_before`; until then the batch's workers take the ready jobs behind it. A job the pool
// will not run (it stopped first) gets `dropped` instead, so its owner can record what did not happen.
struct PoolJob {
    QString what;
    std::function<void()> run;
    std::chrono::steady_clock::time_point not_before{};
    std::function<void()> dropped{};
};

// The way a batch's results come back: both run on the pool's thread (the interface thread), and never once
// the receiver is gone.
struct PoolReports {
    QObject* receiver = nullptr;
    std::function<void(const std::any& value)> job_report{};  // each value a job of the batch reports
    std::function<void()> batch_end{};                        // once the batch's last job has ended
};

// The one way work leaves the interface thread. The pool owns its threads: a batch runs at most `workers` of
// its jobs at once, in queue order, and batches run side by side. Whatever escapes a job ends that job only
// and is reported by run_guarded. The destructor drops jobs not yet started and waits for the running ones.
class WorkerPool : public QObject {
    Q_OBJECT

  public:
    static constexpr int kDefaultWorkers = 3;

    explicit WorkerPool(QObject* parent = nullptr);
    ~WorkerPool() override;

    // Queues a batch and answers its number, which batchFinished carries when the batch's last job has ended.
    int start(std::vector<PoolJob> jobs, int workers = kDefaultWorkers, PoolReports reports = {});
    int run(const QString& what, std::function<void()> job);
    // Runs `work` on the pool, then `done` on the pool's thread, unless `receiver` is gone by then.
    int run_then(const QString& what, std::function<void()> work, QObject* receiver,
                 std::function<void()> done);
    // From inside a job: queues `job` in the calling job's batch, which ends only after it. False when called
    // outside a job or once the pool stops; the job is then dropped (its `dropped` runs here).
    static bool follow_up(PoolJob job);
    // From inside a job: hands the value to its batch's job_report.
    static void report(std::any value);
    // From inside a job: a way to report for the job's batch from any thread the job starts.
    static std::function<void(std::any)> reporter();

    // The owner's shutdown: queued jobs are dropped (their `dropped` runs on this thread), no job is taken
    // any more, and the running ones are waited for.
    void stop();
    // The first half of stop, for a quit that does not wait for the running jobs.
    void drop_queued();

    // Blocks until every batch has ended (or `msecs` passed); answers whether they all did.
    bool wait_for_done(int msecs = -1);
    int running_batches() const;
    // Threads inside a job right now.
    int busy_threads() const;

  signals:
    void batchFinished(int batch);
    void allFinished();

  private:
    struct Batch;

    void run_worker(const std::shared_ptr<Batch>& batch);
    // Runs `deliver` on the pool's thread unless the receiver is gone by then.
    void post(const QPointer<QObject>& receiver, std::function<void()> deliver);
    void end_worker(const std::shared_ptr<Batch>& batch);

    // The batch of the job running on this thread, for follow_up.
    static thread_local std::shared_ptr<Batch> current_batch_;

    QThreadPool threads_;
    // Batches whose workers may be asleep until a job is ready; woken when the pool goes.
    std::mutex live_lock_;
    std::set<Batch*> live_;
    std::atomic<int> next_batch_{1};
    std::atomic<int> running_batches_{0};
    std::atomic<int> busy_threads_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace core
