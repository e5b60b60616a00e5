#include "streaming_remux.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "mp4_remux.h"

namespace gather {

StreamingRemux::StreamingRemux(const QString& folder, const QStringList& names, QSet<QString> pending,
                               QString target)
    : target_(std::move(target)),
      sockets_(socket_pair()),
      feed_(folder, names, std::move(pending), sockets_[0]) {
    feeding_ = std::jthread([this] { fed_ = feed_.run(); });
    remuxing_ = std::jthread([this] { remux(sockets_[1]); });
}

StreamingRemux::~StreamingRemux() {
    if (!finished_) {
        stop_ = true;
        feed_.abandon();
    }
    // ffmpeg goes first: until it has, the feed's socket stays open, so a cut-off stream never reaches it
    // as a complete one, and a feed blocked on a full socket is freed by its end.
    if (remuxing_.joinable()) remuxing_.join();
    if (feeding_.joinable()) feeding_.join();
    ::close(sockets_[0]);
    if (!finished_) QFile::remove(target_);
}

void StreamingRemux::finish() {
    feeding_.join();
    remuxing_.join();
    finished_ = true;
    if (failure_) std::rethrow_exception(failure_);
    if (!fed_) {
        QFile::remove(target_);
        throw core::Error("ffmpeg stopped reading before the end of the stream for " + target_.toStdString());
    }
}

std::array<int, 2> StreamingRemux::socket_pair() {
    std::array<int, 2> sockets{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets.data()) != 0)
        throw core::Error(std::string("cannot make a socket for ffmpeg: ") + std::strerror(errno));
    return sockets;
}

void StreamingRemux::remux(int source) {
    try {
        remux_to_mp4(source, target_, [this] { return sign_of_life(); });
    } catch (...) {
        failure_ = std::current_exception();
    }
}

// Polled on the remux thread. While the feed waits for a download, ffmpeg's silence is the network's, not a
// hang; otherwise what it is given and what it writes show it working.
qint64 StreamingRemux::sign_of_life() {
    if (stop_) throw core::Error("remux of " + target_.toStdString() + " stopped");
    if (feed_.waiting()) ++waits_;
    return waits_ + feed_.written() + QFileInfo(target_).size();
}

}  // namespace gather
