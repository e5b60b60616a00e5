#pragma once

#include <httplib.h>

#include <QString>
#include <thread>

namespace test_support {

// An HTTP server on 127.0.0.1 and a free port, running on its own thread for the life of the object.
// Register routes on server() before start().
class LoopbackServer {
  public:
    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return server_; }
    void start();
    // Stops listening and waits for the requests being answered (the destructor does it too).
    void stop();
    int port() const { return port_; }
    // http://127.0.0.1:PORT
    QString base() const;

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace test_support
