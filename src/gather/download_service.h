#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "download_task_state.h"
#include "link_lines.h"
#include "video_extractor.h"
#include "video_map.h"

namespace gather {

class GatherVideoByUserUpdate;

// The download work of the gather page: every click gets a pool of three workers of its own, every author
// search a thread of its own, and every download task a number by which its state is announced. Lives on
// the interface thread; its signals are emitted from the workers.
class DownloadService : public QObject {
    Q_OBJECT
  public:
    static constexpr int kWorkers = 3;

    explicit DownloadService(QString folder, ExtractorOptions extractor = {}, QObject* parent = nullptr);
    // Waits for the running downloads and searches: there is no cancelling them.
    ~DownloadService() override;

    const QString& folder() const { return folder_; }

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
    // A click's pool and how many of its tasks have not ended yet.
    struct Pool {
        QThreadPool threads;
        int remaining = 0;
    };

    std::vector<int> start(std::vector<Task> tasks);
    void run(const Task& task);
    void task_ended(Pool* pool);
    static QString busy_key(const Task& task);

    QString folder_;
    ExtractorOptions extractor_;
    int next_id_ = 1;
    std::list<std::unique_ptr<Pool>> pools_;
    std::list<GatherVideoByUserUpdate*> searches_;
    // Links being downloaded now, so the same one is never fetched twice at once.
    std::mutex busy_lock_;
    std::set<QString> busy_;
};

}  // namespace gather
