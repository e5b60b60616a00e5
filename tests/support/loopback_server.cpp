#include "loopback_server.h"

#include <chrono>
#include <stdexcept>

namespace test_support {

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
    // A browser keeps its connection idle but open; stopping waits that long for the connection's thread.
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QString LoopbackServer::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

}  // namespace test_support
