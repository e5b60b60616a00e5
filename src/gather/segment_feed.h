#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace gather {

// Writes the files of a join into a socket strictly in join order, each as soon as it is complete, while
// later ones may still be arriving. A file that completes early waits on disk, where it is kept anyway for a
// resume, so memory stays at one copy block however the files arrive.
class SegmentFeed {
  public:
    // names: the files of folder in join order; pending: the paths still being fetched (the others are
    // complete on disk); socket: the writing end, left open for its owner to close.
    SegmentFeed(QString folder, QStringList names, QSet<QString> pending, int socket);

    // The pending file at path is complete; from any thread.
    void arrived(const QString& path);
    // Nothing more will arrive: run() stops waiting and gives up.
    void abandon();

    // Writes every file in order and then ends the socket's output: true. False, with the output left open so
    // the reader never takes the stream for complete, when abandoned or when the reader has gone.
    bool run();
    // Bytes written so far; from any thread.
    qint64 written() const { return written_; }
    // Whether it is waiting for a file to complete; from any thread.
    bool waiting() const { return waiting_; }

  private:
    // Waits until the file is complete; false when abandoned first.
    bool wait_for(const QString& path);
    bool write_file(const QString& path);
    bool send_all(const char* data, qint64 size);

    QString folder_;
    QStringList names_;
    int socket_;
    std::mutex lock_;
    std::condition_variable changed_;
    QSet<QString> pending_;
    bool abandoned_ = false;
    std::atomic<qint64> written_{0};
    std::atomic<bool> waiting_{false};
};

}  // namespace gather
