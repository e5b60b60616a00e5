#pragma once

#include <QByteArray>
#include <thread>

class EmittingStream;

// Routes this process's standard output and error through a pipe whose reader thread hands every
// chunk, decoded whole UTF-8 characters only, to the console stream.
class ConsoleRedirect {
  public:
    explicit ConsoleRedirect(EmittingStream* stream);
    ~ConsoleRedirect();
    ConsoleRedirect(const ConsoleRedirect&) = delete;
    ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

  private:
    void read_loop();

    EmittingStream* stream_;
    int read_fd_ = -1;
    int saved_stdout_ = -1;
    int saved_stderr_ = -1;
    std::thread reader_;
};

// Length of the longest prefix of the bytes that ends on a whole UTF-8 character.
qsizetype complete_utf8_prefix(const QByteArray& bytes);
