#include "worker_pool.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "background_job.h"

namespace core {

namespace {

// The queue the workers share; the last worker to leave frees it.
struct Queue {
    std::mutex lock;
    std::deque<PoolJob> jobs;

    std::optional<PoolJob> next() {
        std::lock_guard guard(lock);
        if (jobs.empty()) return std::nullopt;
        PoolJob job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }
};

}  // namespace

void WorkerPool::start(std::vector<PoolJob> jobs, int workers) {
    if (jobs.empty()) return;
    auto queue = std::make_shared<Queue>();
    queue->jobs.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    const int threads = std::clamp(static_cast<int>(queue->jobs.size()), 1, std::max(workers, 1));
    for (int index = 0; index < threads; ++index) {
        std::thread([queue] {
            while (std::optional<PoolJob> job = queue->next()) run_guarded(job->what, job->run);
        }).detach();
    }
}

}  // namespace core
