/*
 * Keeps one process-wide list with an entry for each live RunningJob, and two pointers per thread:
 * the entry that takes the steps and the observer told of them. The job_ functions act on the
 * calling thread's pointers, while running_jobs() copies the whole list and may be called from any
 * thread. Jobs and observers nest: each remembers the one before it and puts it back at its end,
 * so on one thread they must end in reverse order.
 */
#include "running_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <list>
#include <mutex>

namespace core {

using Clock = std::chrono::steady_clock;

struct RunningJob::Entry {
    JobKind kind;
    QString label;
    QString step;
    Clock::time_point wait_began;
    // Seconds; below 0 the step does not wait and `wait_began` is not looked at.
    double wait_limit = -1;
    bool counts_down = false;
};

namespace {

// Guards the list and the fields of its entries, which the job's thread writes while another may
// be reading them.
std::mutex registry_lock;
std::list<RunningJob::Entry*>& registry() {
    static std::list<RunningJob::Entry*> entries;
    return entries;
}

thread_local RunningJob::Entry* current = nullptr;
thread_local StepObserver* observer = nullptr;

// Restarts the clock on each report, even when the step's text is the same as before.
void set_step(const QString& step, double wait_limit) {
    if (!current) return;
    std::lock_guard guard(registry_lock);
    current->step = step;
    current->wait_limit = wait_limit;
    current->wait_began = Clock::now();
}

}  // namespace

RunningJob::RunningJob(JobKind kind, const QString& label)
    : entry_(std::make_unique<Entry>(Entry{kind, label, {}, {}, -1, false})), outer_(current) {
    std::lock_guard guard(registry_lock);
    registry().push_back(entry_.get());
    current = entry_.get();
}

// Leaves `current` alone, so steps reported on this thread go to the job already there and this
// entry keeps the step it was made with.
RunningJob::RunningJob(Unbound, std::unique_ptr<Entry> entry)
    : entry_(std::move(entry)), outer_(nullptr), bound_(false) {
    std::lock_guard guard(registry_lock);
    registry().push_back(entry_.get());
}

std::unique_ptr<RunningJob> RunningJob::pausing(JobKind kind, const QString& label, const QString& step,
                                                double seconds) {
    auto entry = std::make_unique<Entry>(Entry{kind, label, step, Clock::now(), seconds, true});
    return std::unique_ptr<RunningJob>(new RunningJob(Unbound{}, std::move(entry)));
}

// The entry leaves the list under the lock before `entry_` frees it, so running_jobs() never meets
// a dead pointer. An unbound job may end on another thread and must not touch that thread's
// `current`.
RunningJob::~RunningJob() {
    std::lock_guard guard(registry_lock);
    registry().remove(entry_.get());
    if (bound_) current = outer_;
}

ObservedSteps::ObservedSteps(StepObserver& observer_now) : outer_(observer) {
    observer = &observer_now;
}

ObservedSteps::~ObservedSteps() {
    observer = outer_;
}

void job_step(const QString& step) {
    // The observer comes first: if it throws, the status line keeps the previous step.
    if (observer) observer->step(step, false);
    set_step(step, -1);
}

void job_submit() {
    const QString step = QStringLiteral("提交发布");
    if (observer) observer->step(step, true);
    set_step(step, -1);
}

void job_note(const QString& warning) {
    if (observer) observer->note(warning);
}

void job_wait(const QString& step, double limit_seconds) {
    if (observer) observer->step(step, false);
    set_step(step, limit_seconds);
}

std::vector<JobView> running_jobs() {
    const Clock::time_point now = Clock::now();
    std::lock_guard guard(registry_lock);
    std::vector<JobView> views;
    for (const RunningJob::Entry* entry : registry()) {
        JobView view{entry->kind, entry->label, entry->step};
        if (entry->wait_limit >= 0) {
            const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - entry->wait_began);
            view.wait_limit = static_cast<int>(std::lround(entry->wait_limit));
            // Whole seconds, cut off at the rounded limit: with a limit of 30.4, 7.9 seconds show
            // as 7 of 30, and 45 as 30 of 30.
            view.waited = std::min(static_cast<int>(waited.count()), view.wait_limit);
            view.counts_down = entry->counts_down;
        }
        views.push_back(view);
    }
    return views;
}

}  // namespace core
