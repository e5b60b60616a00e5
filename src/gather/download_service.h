#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/worker_pool.h"
#include "download_task_state.h"
#include "link_lines.h"
#include "video_extractor.h"
#include "video_map.h"

namespace gather {

// The download work of the gather page: every click is a batch of three workers on the common pool, every
// author search a job there, and every download task a number by which its state is announced. Lives on the
// interface thread, where its signals come through the pool's reports; its jobs hold no pointer to it.
class DownloadService : public QObject {
    Q_OBJECT
  public:
    static constexpr int kWorkers = 3;

    DownloadService(core::WorkerPool& pool, QString folder, ExtractorOptions extractor = {},
                    QObject* parent = nullptr);
    ~DownloadService() override;

    const QString& folder() const { return folder_; }
    // Today's download folder under the stored data folder.
    static QString todays_folder();

    // One click on the link tab: the playlists, then the site links. Returns the task numbers in that order.
    std::vector<int> download_links(const LinkBatch& batch);
    // One click on the result rows: each video page by its site's handler. Returns the task numbers in order.
    std::vector<int> download_pages(const QStringList& source_urls);
    // Starts an author search; its result comes by video_data.
    void search_authors(const QStringList& links, int page_num);

  signals:
    // percent is the whole percent of a running download, or -1 when not known.
    void task_changed(int task, gather::TaskState state, int percent);
    void video_data(const gather::VideoMap& result);

  private:
    struct Task {
        int id = 0;
        QString link;
        bool hls = false;
    };
    // Links being downloaded now, so the same one is never fetched twice at once.
    struct BusyLinks {
        std::mutex lock;
        std::set<QString> links;
        bool take(const QString& key);
        void release(const QString& key);
    };

    std::vector<int> start(std::vector<Task> tasks);
    static void run(const Task& task, const QString& folder, const ExtractorOptions& extractor,
                    BusyLinks& busy);
    static QString busy_key(const Task& task);

    core::WorkerPool& pool_;
    QString folder_;
    ExtractorOptions extractor_;
    int next_id_ = 1;
    std::shared_ptr<BusyLinks> busy_;
};

}  // namespace gather
