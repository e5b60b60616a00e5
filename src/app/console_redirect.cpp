#include "console_redirect.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/console_bar.h"
#include "core/error.h"
#include "emitting_stream.h"

ConsoleRedirect::ConsoleRedirect(EmittingStream* stream) : stream_(stream) {
    int fds[2];
    if (::pipe(fds) != 0) throw core::Error("cannot create the console pipe");
    std::fflush(stdout);
    std::fflush(stderr);
    saved_stdout_ = ::dup(STDOUT_FILENO);
    saved_stderr_ = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    read_fd_ = fds[0];
    // Line-buffered so a printed line reaches the pane without waiting for a full buffer.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    reader_ = std::thread([this] { read_loop(); });
    // The pane keeps one line per bar only when it can tell the bars apart.
    core::ConsoleBar::set_marked(true);
}

ConsoleRedirect::~ConsoleRedirect() {
    core::ConsoleBar::set_marked(false);
    std::fflush(stdout);
    std::fflush(stderr);
    // Putting the original streams back closes the last write end, which ends the reader.
    ::dup2(saved_stdout_, STDOUT_FILENO);
    ::dup2(saved_stderr_, STDERR_FILENO);
    ::close(saved_stdout_);
    ::close(saved_stderr_);
    if (reader_.joinable()) reader_.join();
    ::close(read_fd_);
}

void ConsoleRedirect::read_loop() {
    QByteArray pending;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(read_fd_, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer, got);
        const qsizetype whole = complete_utf8_prefix(pending);
        if (whole == 0) continue;
        stream_->write(QString::fromUtf8(pending.constData(), whole));
        pending.remove(0, whole);
    }
    if (!pending.isEmpty()) stream_->write(QString::fromUtf8(pending));
}

qsizetype complete_utf8_prefix(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    // Look back over at most three continuation bytes for the start of the last character.
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        qsizetype needed = byte < 0x80             ? 1
                           : (byte & 0xE0) == 0xC0 ? 2
                           : (byte & 0xF0) == 0xE0 ? 3
                           : (byte & 0xF8) == 0xF0 ? 4
                                                   : 1;
        return back >= needed ? size : size - back;
    }
    return size;
}
