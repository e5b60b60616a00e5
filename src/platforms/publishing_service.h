#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

#include "core/records.h"
#include "core/worker_pool.h"

namespace platforms {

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
    // on meanwhile. Every account ends with jobFinished, the last one also with runFinished.
    void publish(qint64 gid, const AccountMap& accounts, const std::vector<VideoItem>& items,
                 std::chrono::milliseconds pace = {});

  signals:
    void jobFinished(const QString& tag, bool published);
    void runFinished();

  private:
    struct Link;
    struct AccountRun;
    static core::PoolJob piece_job(std::shared_ptr<const AccountRun> run, std::size_t first, bool published,
                                   std::shared_ptr<void> pause);
    // Queues the account's next piece for the pace after now; false when the pool took no more work.
    static bool follow_after_pace(const std::shared_ptr<const AccountRun>& run, std::size_t next,
                                  bool published);
    core::WorkerPool& pool_;
    std::shared_ptr<Link> link_;
};

}  // namespace platforms
