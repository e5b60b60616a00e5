#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <vector>

#include "core/records.h"
#include "platforms/platform_info.h"

// One publish job queued for one platform account.
struct PublishTask {
    QString name;
    platforms::PublishJob job;
    qint64 gid = 0;
    AccountRecord account;
};

// The publish jobs of one confirmation, on a pool of workers of their own (publish_workers of
// static/publishing.json, three by default). Nobody waits for them: the run lives on the interface thread
// and deletes itself, with its pool, once its last job has ended.
class PublishRun : public QObject {
    Q_OBJECT
  public:
    // Queues the tasks in order; each receives the same items.
    static void start(std::vector<PublishTask> tasks, const std::vector<VideoItem>& items);

  private:
    PublishRun(int remaining, int workers);
    void run_task(const PublishTask& task, const std::vector<VideoItem>& items);
    void task_ended();

    QThreadPool pool_;
    int remaining_;
};
