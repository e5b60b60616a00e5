#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

#include "core/worker_pool.h"
#include "store/ledger_record.h"
#include "store/records.h"

namespace platforms {

class AccountPacer;

// Publishing as the publish page and the platform choice dialog need it: the stored task list and the
// publish runs on the common pool. The store calls and the threads live here; the pages build
// their forms, forward clicks and render.
class PublishingService : public QObject {
    Q_OBJECT
  public:
    explicit PublishingService(core::WorkerPool& pool, QObject* parent = nullptr);
    ~PublishingService() override;

    // The data folder setting, where the file choosers start; empty before the first start-up.
    QString data_folder() const;
    std::vector<VideoItem> tasks() const;
    void add_task(const VideoItem& item);
    void remove_task(qint64 id);

    // Queues each account's publish job with the whole task list as one batch on the common pool; an account
    // whose platform has no publish job gets its console line instead. With a pace, an account gets one job
    // per item instead, each queued the pace after the one before it ended, and the batch's other accounts go
    // on meanwhile. An account's pace holds across runs: its items never go out closer together than the
    // larger pace of the two runs, whichever run they belong to. Every item of every account is in the ledger
    // as queued before any job starts. Every account ends with jobFinished, the last one also with
    // runFinished and runEnded. Gives the run's id in the ledger.
    qint64 publish(qint64 gid, const AccountMap& accounts, const std::vector<VideoItem>& items,
                   std::chrono::milliseconds pace = {});
    // Publishes a run's failed records again, and the unconfirmed ones chosen, on the same accounts as a new
    // run; never a published or draft one, nor one a later run took up already (a record published again is
    // marked retried). Gives the new run's id, 0 when there was nothing to publish.
    qint64 retry(qint64 run, const std::vector<qint64>& unconfirmed);
    // The newest run this service started in this session; 0 before one.
    qint64 last_run() const { return last_run_; }
    bool publishing() const { return running_runs_ > 0; }

    // Settles what a program that ended in the middle of a run left, and drops records older than keep_days.
    // Called at start-up before any run.
    static LedgerRecovery recover_interrupted(int keep_days);

    // The ledger as the history page, the retry and the task list read it.
    std::vector<qint64> record_ids(const LedgerFilter& filter) const;
    std::vector<LedgerRow> records(const std::vector<qint64>& ids) const;
    std::vector<LedgerRow> run_records(qint64 run, LedgerState state) const;
    std::vector<LedgerGroup> record_groups() const;
    std::vector<LedgerItemState> item_states(const std::vector<VideoItem>& items) const;

  signals:
    void jobFinished(const QString& tag, bool published);
    void runFinished();
    void runEnded(qint64 run);

  private:
    struct Queued;
    struct AccountRun;
    qint64 start_run(qint64 gid, const QString& group_name, std::vector<Queued> queued,
                     std::chrono::milliseconds pace);
    static core::PoolJob piece_job(std::shared_ptr<const AccountRun> run, std::size_t first, bool published,
                                   std::shared_ptr<void> pause);
    // Queues a piece of the run in its batch, not to be taken before `not_before` (the pace after the piece
    // before, or when its account is free); false when the pool took no more work.
    static bool queue_piece(const std::shared_ptr<const AccountRun>& run, std::size_t first, bool published,
                            std::chrono::steady_clock::time_point not_before);

    core::WorkerPool& pool_;
    std::shared_ptr<AccountPacer> pacer_;
    qint64 last_run_ = 0;
    int running_runs_ = 0;
};

}  // namespace platforms
