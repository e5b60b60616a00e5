#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace core {

// One piece of work for a pool; `what` names it for the operator if it fails (see run_guarded).
struct PoolJob {
    QString what;
    std::function<void()> run;
};

// Threads for one batch of jobs: at most `workers` run at once, taking the jobs in queue order. The pool
// belongs to nobody: it outlives the dialog or page that started it and frees itself when its last job has
// ended. Whatever escapes a job ends that job only and is reported by run_guarded.
class WorkerPool {
  public:
    static constexpr int kDefaultWorkers = 3;

    static void start(std::vector<PoolJob> jobs, int workers = kDefaultWorkers);

    WorkerPool() = delete;
};

}  // namespace core
