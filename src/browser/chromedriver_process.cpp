#include "chromedriver_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "webdriver_error.h"
#include "wire_client.h"

extern char** environ;

namespace browser {

namespace {

constexpr int kLaunchAttempts = 3;
constexpr auto kReadyLimit = std::chrono::seconds(20);
constexpr auto kReadyInterval = std::chrono::milliseconds(20);
constexpr auto kStopLimit = std::chrono::seconds(5);

// The kernel picks a port that is free now; chromedriver binds it a moment later, so a lost race is retried.
int free_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw WebDriverError("cannot open a socket to find a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const bool found = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!found) throw WebDriverError("cannot find a free loopback port");
    return ntohs(address.sin_port);
}

bool has_exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

ChromedriverProcess::ChromedriverProcess(const std::string& program) {
    if (::access(program.c_str(), X_OK) != 0) throw WebDriverError("chromedriver not found at " + program);
    for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
        if (!launch(program, free_loopback_port())) continue;
        if (wait_until_ready()) return;
        stop();
    }
    throw WebDriverError("chromedriver did not start: " + program);
}

ChromedriverProcess::~ChromedriverProcess() {
    stop();
}

std::string ChromedriverProcess::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

bool ChromedriverProcess::launch(const std::string& program, int port) {
    // Its own chatter must not reach the console pane, and it must not hold our descriptors open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const std::string port_argument = "--port=" + std::to_string(port);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(port_argument.c_str()), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    pid_ = pid;
    port_ = port;
    return true;
}

bool ChromedriverProcess::wait_until_ready() {
    WireClient client(base_url());
    const auto deadline = std::chrono::steady_clock::now() + kReadyLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (has_exited(pid_)) {
            pid_ = -1;
            return false;
        }
        try {
            if (client.get("/status").value("ready", false)) return true;
        } catch (const WebDriverError&) {
            // Not listening yet.
        }
        std::this_thread::sleep_for(kReadyInterval);
    }
    return false;
}

void ChromedriverProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    while (!has_exited(pid_)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(kReadyInterval);
    }
    pid_ = -1;
}

}  // namespace browser
