#include "segment_feed.h"

#include <sys/socket.h>

#include <QFile>
#include <cerrno>

namespace gather {

namespace {

constexpr qint64 kCopyBytes = 1024 * 1024;

}  // namespace

SegmentFeed::SegmentFeed(QString folder, QStringList names, QSet<QString> pending, int socket)
    : folder_(std::move(folder)), names_(std::move(names)), socket_(socket), pending_(std::move(pending)) {}

void SegmentFeed::arrived(const QString& path) {
    {
        std::lock_guard guard(lock_);
        pending_.remove(path);
    }
    changed_.notify_all();
}

void SegmentFeed::abandon() {
    {
        std::lock_guard guard(lock_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

bool SegmentFeed::run() {
    for (const QString& name : names_) {
        const QString path = folder_ + QLatin1Char('/') + name;
        if (!wait_for(path) || !write_file(path)) return false;
    }
    return ::shutdown(socket_, SHUT_WR) == 0;
}

bool SegmentFeed::wait_for(const QString& path) {
    std::unique_lock guard(lock_);
    waiting_ = true;
    changed_.wait(guard, [&] { return abandoned_ || !pending_.contains(path); });
    waiting_ = false;
    return !abandoned_;
}

bool SegmentFeed::write_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kCopyBytes);
        if (piece.isEmpty() || !send_all(piece.constData(), piece.size())) return false;
    }
    return true;
}

bool SegmentFeed::send_all(const char* data, qint64 size) {
    while (size > 0) {
        // A reader that has gone is an error to report, not a signal that ends the program.
        const ssize_t sent = ::send(socket_, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= sent;
        written_ += sent;
    }
    return true;
}

}  // namespace gather
