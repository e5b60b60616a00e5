/*
 * Runs batches of jobs on a thread pool. start() puts the jobs into a shared Batch and starts its
 * workers; each loops in run_worker(), taking jobs from next() until none is left or the pool
 * stops. The last worker out reports the end through end_worker(). Workers hold the batch by
 * shared pointer, while `live_` holds plain pointers, only so that drop_queued() can reach
 * sleeping workers. Where both locks are held, `live_lock_` is taken before the batch's own; the
 * reverse order could deadlock.
 */
#include "worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "background_job.h"

namespace core {

namespace {

// Enough for every batch that can run side by side (publishing, downloads, processing, checks).
constexpr int kThreadCap = 256;

using Clock = std::chrono::steady_clock;

}  // namespace

// The queue one batch's workers share; the last worker to leave reports the batch finished.
struct WorkerPool::Batch {
    int id = 0;
    WorkerPool* pool = nullptr;
    // The pool's own flag, so a single store stops every batch.
    const std::atomic<bool>* stopping = nullptr;
    QPointer<QObject> receiver;
    PoolReports reports;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<PoolJob> jobs;
    int workers_left = 0;

    // The first ready job in queue order. A worker whose batch holds only jobs not ready yet sleeps until the
    // first of them is: nothing of this batch could run meanwhile, and other batches have threads of their
    // own.
    std::optional<PoolJob> next() {
        // With A due in 10 seconds and B behind it ready now, B is taken first; the next worker
        // then sleeps until A is due. add() and stop() wake it early, and the loop looks at the
        // flag and the queue afresh. An empty result sends the worker home for good.
        std::unique_lock guard(lock);
        while (!*stopping && !jobs.empty()) {
            const Clock::time_point now = Clock::now();
            auto ready = std::find_if(jobs.begin(), jobs.end(),
                                      [now](const PoolJob& job) { return job.not_before <= now; });
            if (ready != jobs.end()) {
                PoolJob job = std::move(*ready);
                jobs.erase(ready);
                return job;
            }
            const auto earliest = std::min_element(
                jobs.begin(), jobs.end(),
                [](const PoolJob& a, const PoolJob& b) { return a.not_before < b.not_before; });
            wake.wait_until(guard, earliest->not_before);
        }
        return std::nullopt;
    }

    // The flag is read under the lock: a job added before stop() empties the queue is dropped with
    // the rest, and a later one is refused. An accepted job finds a worker even if the others have
    // left, since the one running the calling job comes back to next().
    bool add(PoolJob job) {
        std::lock_guard guard(lock);
        if (*stopping) return false;
        jobs.push_back(std::move(job));
        wake.notify_all();
        return true;
    }

    // The jobs not started yet, taken out of the queue so no worker runs them.
    std::deque<PoolJob> stop() {
        std::lock_guard guard(lock);
        std::deque<PoolJob> left;
        left.swap(jobs);
        wake.notify_all();
        return left;
    }

    bool leave() {
        std::lock_guard guard(lock);
        return --workers_left == 0;
    }
};

WorkerPool::WorkerPool(QObject* parent) : QObject(parent) {
    threads_.setMaxThreadCount(kThreadCap);
    threads_.setExpiryTimeout(30000);
}

thread_local std::shared_ptr<WorkerPool::Batch> WorkerPool::current_batch_;

namespace {

void drop(PoolJob& job) {
    if (job.dropped) run_guarded(job.what, job.dropped);
}

}  // namespace

WorkerPool::~WorkerPool() {
    stop();
}

void WorkerPool::stop() {
    drop_queued();
    threads_.waitForDone();
}

void WorkerPool::drop_queued() {
    // Set before the queues are emptied, or a running job could still add to a queue already
    // swept.
    stopping_ = true;
    std::vector<PoolJob> left;
    {
        std::lock_guard guard(live_lock_);
        for (Batch* batch : live_)
            for (PoolJob& job : batch->stop()) left.push_back(std::move(job));
    }
    // The owners' callbacks run after `live_lock_` is released, so they do not hold up workers
    // leaving through end_worker().
    for (PoolJob& job : left) drop(job);
}

int WorkerPool::start(std::vector<PoolJob> jobs, int workers, PoolReports reports) {
    const int id = next_batch_++;
    // Once the pool stops, the jobs are dropped on the calling thread and the number returned is
    // never carried by batchFinished.
    if (stopping_) {
        for (PoolJob& job : jobs) drop(job);
        return id;
    }
    auto batch = std::make_shared<Batch>();
    batch->id = id;
    batch->pool = this;
    batch->stopping = &stopping_;
    batch->receiver = reports.receiver;
    batch->reports = std::move(reports);
    batch->jobs.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    // No more workers than jobs, but at least one: 5 jobs with 3 workers give 3, 2 jobs give 2,
    // and an empty batch gets 1 so that its end is still reported.
    batch->workers_left = std::clamp(static_cast<int>(batch->jobs.size()), 1, std::max(workers, 1));
    ++running_batches_;
    {
        std::lock_guard guard(live_lock_);
        live_.insert(batch.get());
    }
    // Copied because workers already started may lower `workers_left` while this loop still runs.
    const int worker_count = batch->workers_left;
    for (int index = 0; index < worker_count; ++index) {
        threads_.start([this, batch] { run_worker(batch); });
    }
    return id;
}

int WorkerPool::run(const QString& what, std::function<void()> job) {
    std::vector<PoolJob> jobs;
    jobs.push_back({what, std::move(job)});
    return start(std::move(jobs), 1);
}

int WorkerPool::run_then(const QString& what, std::function<void()> work, QObject* receiver,
                         std::function<void()> done) {
    std::vector<PoolJob> jobs;
    jobs.push_back({what, std::move(work)});
    // `done` travels as the batch's end report, so it also runs after `work` has failed.
    return start(std::move(jobs), 1, {receiver, {}, std::move(done)});
}

void WorkerPool::post(const QPointer<QObject>& receiver, std::function<void()> deliver) {
    // Posted to the pool, which outlives every batch, and checked there: a receiver may go at any time.
    QMetaObject::invokeMethod(
        this,
        [receiver, deliver = std::move(deliver)] {
            if (receiver) deliver();
        },
        Qt::QueuedConnection);
}

void WorkerPool::run_worker(const std::shared_ptr<Batch>& batch) {
    while (!stopping_) {
        std::optional<PoolJob> job = batch->next();
        if (!job) break;
        ++busy_threads_;
        current_batch_ = batch;
        run_guarded(job->what, job->run);
        current_batch_.reset();
        --busy_threads_;
    }
    end_worker(batch);
}

bool WorkerPool::follow_up(PoolJob job) {
    // add() gets a copy, so a refused job is still whole for drop().
    if (current_batch_ && current_batch_->add(job)) return true;
    drop(job);
    return false;
}

// `current_batch_` is empty on threads the job starts, so the returned function carries the batch
// itself and keeps it alive. Without a batch or a job_report, values are discarded.
std::function<void(std::any)> WorkerPool::reporter() {
    const std::shared_ptr<Batch> batch = current_batch_;
    if (!batch || !batch->reports.job_report) return [](std::any) {};
    return [batch](std::any value) {
        batch->pool->post(batch->receiver,
                          [batch, value = std::move(value)] { batch->reports.job_report(value); });
    };
}

void WorkerPool::report(std::any value) {
    reporter()(std::move(value));
}

// Only the last worker passes the first line. The batch leaves `live_` before its last shared
// pointer can go. The signals are emitted on the worker's thread, after batch_end has been posted.
void WorkerPool::end_worker(const std::shared_ptr<Batch>& batch) {
    if (!batch->leave()) return;
    {
        std::lock_guard guard(live_lock_);
        live_.erase(batch.get());
    }
    const bool last = --running_batches_ == 0;
    if (batch->reports.batch_end) post(batch->receiver, batch->reports.batch_end);
    emit batchFinished(batch->id);
    if (last) emit allFinished();
}

// Waits for the threads only: reports and batch_end calls already posted may still be queued for
// the pool's thread when this returns.
bool WorkerPool::wait_for_done(int msecs) {
    return threads_.waitForDone(msecs);
}

int WorkerPool::running_batches() const {
    return running_batches_;
}

int WorkerPool::busy_threads() const {
    return busy_threads_;
}

}  // namespace core
