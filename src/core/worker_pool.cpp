#include "worker_pool.h"

#include <QPointer>
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "background_job.h"

namespace core {

namespace {

// Enough for every batch that can run side by side (publishing, downloads, processing, checks).
constexpr int kThreadCap = 256;

}  // namespace

// The queue one batch's workers share; the last worker to leave reports the batch finished.
struct WorkerPool::Batch {
    int id = 0;
    std::mutex lock;
    std::deque<PoolJob> jobs;
    int workers_left = 0;

    std::optional<PoolJob> next() {
        std::lock_guard guard(lock);
        if (jobs.empty()) return std::nullopt;
        PoolJob job = std::move(jobs.front());
        jobs.pop_front();
        return job;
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

WorkerPool::~WorkerPool() {
    stopping_ = true;
    threads_.waitForDone();
}

int WorkerPool::start(std::vector<PoolJob> jobs, int workers) {
    const int id = next_batch_++;
    auto batch = std::make_shared<Batch>();
    batch->id = id;
    batch->jobs.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    batch->workers_left = std::clamp(static_cast<int>(batch->jobs.size()), 1, std::max(workers, 1));
    ++running_batches_;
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
    QPointer<QObject> guard(receiver);
    return run(what, [this, what, work = std::move(work), guard, done = std::move(done)] {
        run_guarded(what, work);
        QMetaObject::invokeMethod(
            this,
            [guard, done] {
                if (guard) done();
            },
            Qt::QueuedConnection);
    });
}

void WorkerPool::run_worker(const std::shared_ptr<Batch>& batch) {
    while (!stopping_) {
        std::optional<PoolJob> job = batch->next();
        if (!job) break;
        ++busy_threads_;
        run_guarded(job->what, job->run);
        --busy_threads_;
    }
    end_worker(batch);
}

void WorkerPool::end_worker(const std::shared_ptr<Batch>& batch) {
    if (!batch->leave()) return;
    const bool last = --running_batches_ == 0;
    emit batchFinished(batch->id);
    if (last) emit allFinished();
}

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
