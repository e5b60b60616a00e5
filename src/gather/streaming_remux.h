#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <exception>
#include <thread>

#include "segment_feed.h"

namespace gather {

// Remuxes the joined stream into an MP4 while its segments still download: ffmpeg reads the files through a
// socket in join order, each as soon as it and every file before it are complete, so once the last segment
// arrives only the end of the stream is left to copy.
class StreamingRemux {
  public:
    // names: the files of folder in join order; pending: the paths still being fetched; target: the MP4.
    StreamingRemux(const QString& folder, const QStringList& names, QSet<QString> pending, QString target);
    // Unless finish() ran: stops ffmpeg, waits for it to end and leaves no target behind.
    ~StreamingRemux();
    StreamingRemux(const StreamingRemux&) = delete;
    StreamingRemux& operator=(const StreamingRemux&) = delete;

    // The pending file at path is complete; from any thread.
    void arrived(const QString& path) { feed_.arrived(path); }
    // Once every pending file has arrived: waits until ffmpeg has written the target. Throws core::Error when
    // the MP4 could not be made; the target is then not written.
    void finish();

  private:
    static std::array<int, 2> socket_pair();
    void remux(int source);
    qint64 sign_of_life();

    QString target_;
    std::array<int, 2> sockets_;
    SegmentFeed feed_;
    std::atomic<bool> stop_{false};
    qint64 waits_ = 0;
    bool fed_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
    std::jthread feeding_;
    std::jthread remuxing_;
};

}  // namespace gather
