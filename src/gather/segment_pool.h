#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "hls_options.h"
#include "hls_playlist.h"

namespace gather {

// One file to fetch: a segment or an initialisation section.
struct SegmentJob {
    QString url;
    std::optional<ByteRange> range;
    QByteArray key;  // 16 bytes when the bytes are AES-128 encrypted, else empty
    QByteArray iv;
    QString path;
};

// Fetches the jobs a few at a time, each tried again after a growing pause, and shows a progress line now and
// then. A file appears under its path only once it is complete.
class SegmentPool {
  public:
    explicit SegmentPool(const HlsOptions& options) : options_(options) {}

    // Returns when every job is done; after a job failed for good no new job starts, the running ones end and
    // its error is thrown (files already fetched stay). on_fetched hears of each job whose file is complete,
    // on the thread that fetched it.
    void run(const std::vector<SegmentJob>& jobs,
             const std::function<void(const SegmentJob&)>& on_fetched = {}) const;

  private:
    // One job with its retries; the number of bytes received.
    qint64 fetch(const SegmentJob& job, const std::atomic<bool>& stop) const;

    HlsOptions options_;
};

}  // namespace gather
