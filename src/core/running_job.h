#pragma once

#include <QString>
#include <memory>
#include <vector>

// What the work away from the interface thread is doing now, for the main window's status line.
namespace core {

enum class JobKind { publish, download, processing };

// One job as the status line shows it.
struct JobView {
    JobKind kind = JobKind::publish;
    QString label;  // the platform of a publish job
    QString step;
    // Seconds spent so far in a step that waits with a limit; -1 when the step does not wait.
    int waited = -1;
    int wait_limit = 0;
    // A pause the job sits out rather than a wait for something: shown as the time left.
    bool counts_down = false;
};

// Counts one job of its kind as running while it lives, and takes the steps reported on its thread. Made and
// ended on the thread that does the job.
class RunningJob {
  public:
    RunningJob(JobKind kind, const QString& label = {});
    ~RunningJob();
    // A job between two of its pieces of work, sitting out `seconds`: shown with its time left and bound to
    // no thread, so it may end on any.
    static std::unique_ptr<RunningJob> pausing(JobKind kind, const QString& label, const QString& step,
                                               double seconds);
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

    // The job's record in the list of running jobs.
    struct Entry;

  private:
    struct Unbound {};
    RunningJob(Unbound, std::unique_ptr<Entry> entry);

    std::unique_ptr<Entry> entry_;
    Entry* outer_;
    bool bound_ = true;
};

// Told of the steps reported on one thread (the publish ledger keeps them). What it throws ends the step's
// work before it goes on.
class StepObserver {
  public:
    virtual ~StepObserver() = default;
    // `submit`: the step is the final click that may put the item out.
    virtual void step(const QString& step, bool submit) = 0;
    virtual void note(const QString& warning) = 0;
};

// Sends the calling thread's steps to the observer while it lives.
class ObservedSteps {
  public:
    explicit ObservedSteps(StepObserver& observer);
    ~ObservedSteps();
    ObservedSteps(const ObservedSteps&) = delete;
    ObservedSteps& operator=(const ObservedSteps&) = delete;

  private:
    StepObserver* outer_;
};

// The step of the job running on the calling thread; nothing when the thread runs none.
void job_step(const QString& step);
// The step just before the final click of a publication: from here on an item that ends without an answer
// may be out.
void job_submit();
// A warning about the work under way that does not stop it.
void job_note(const QString& warning);
// A step that waits at most `limit_seconds`; the status line counts its seconds.
void job_wait(const QString& step, double limit_seconds);

// Every running job, oldest first.
std::vector<JobView> running_jobs();

}  // namespace core
