#include "chromedriver_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <chrono>
#include <thread>

#include "live_browsers.h"
#include "webdriver_error.h"
#include "wire_client.h"

extern char** environ;

namespace browser {

namespace {

constexpr int kLaunchAttempts = 3;
constexpr auto kReadyLimit = std::chrono::seconds(20);
constexpr auto kReadyInterval = std::chrono::milliseconds(20);
constexpr int kGuardPollMs = 200;
// After the kill, the guard gives the group this long to be reaped before it gives up on stragglers.
constexpr unsigned kGuardReapSeconds = 5;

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

// From here on the code runs in a child forked from a process with threads: system calls only, no allocation.
void close_from(unsigned first, unsigned last) {
    if (first > last || ::close_range(first, last, 0) == 0) return;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    for (unsigned fd = first; fd <= last && fd < limit.rlim_cur; ++fd) ::close(static_cast<int>(fd));
}

[[noreturn]] void exec_chromedriver(pid_t guard, char* const argv[]) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != guard) ::_exit(127);
    // Its own chatter must not reach the console pane.
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    close_from(STDERR_FILENO + 1, ~0U);
    ::execve(argv[0], argv, environ);
    ::_exit(127);
}

// Does nothing: the signal only interrupts the guard's wait.
void wake_up(int) {}

// Starts chromedriver in a process group of its own and ends that group when the stop pipe closes (our
// process closed it or died) or when chromedriver ends; then waits until no process of the group is left,
// Chrome's orphans included, since the guard adopts them, and removes the profile: a program killed
// outright leaves no saved login behind.
[[noreturn]] void run_guard(int stop_fd, char* const argv[], char* const remove_profile[]) {
    // Out of the program's group, so a Ctrl-C or a kill of that group cannot end the guard before Chrome.
    ::setpgid(0, 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int signal_number : {SIGCHLD, SIGPIPE, SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal_number, &plain, nullptr);
    // The alarm only interrupts the wait below, so the profile is removed even when stragglers linger.
    struct sigaction wake {};
    wake.sa_handler = wake_up;
    ::sigaction(SIGALRM, &wake, nullptr);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Hold nothing of our parent's but the stop pipe, or other browsers' stop pipes would never close.
    close_from(STDERR_FILENO + 1, static_cast<unsigned>(stop_fd) - 1);
    close_from(static_cast<unsigned>(stop_fd) + 1, ~0U);

    const pid_t guard = ::getpid();
    const pid_t driver = ::fork();
    if (driver == 0) exec_chromedriver(guard, argv);
    if (driver < 0) ::_exit(127);
    ::setpgid(driver, driver);
    pollfd stop{stop_fd, POLLIN, 0};
    while (::poll(&stop, 1, kGuardPollMs) <= 0)
        if (::waitpid(driver, nullptr, WNOHANG) == driver) break;
    ::kill(-driver, SIGKILL);
    // Orphans of the group are ours now; once none is left the profile is free. Helpers that Chrome started
    // in groups of their own (its crash reporter) end by themselves and are left to the system.
    ::alarm(kGuardReapSeconds);
    while (::kill(-driver, 0) == 0)
        if (::waitpid(-1, nullptr, 0) < 0) break;
    ::alarm(0);
    ::execve(remove_profile[0], remove_profile, environ);
    ::_exit(0);
}

bool has_exited(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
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
    ChromeProfile profile;
    // Everything the child needs is made before the fork.
    std::string program_argument = program;
    std::string port_argument = "--port=" + std::to_string(port);
    char* const argv[] = {program_argument.data(), port_argument.data(), nullptr};
    std::string remover = "/bin/rm";
    std::string remover_options = "-rf";
    std::string end_of_options = "--";
    std::string profile_argument = QFile::encodeName(profile.path()).toStdString();
    char* const remove_profile[] = {remover.data(), remover_options.data(), end_of_options.data(),
                                    profile_argument.data(), nullptr};
    int stop_pipe[2];
    if (::pipe2(stop_pipe, O_CLOEXEC) != 0) return false;
    const pid_t guard = ::fork();
    if (guard == 0) run_guard(stop_pipe[0], argv, remove_profile);
    ::close(stop_pipe[0]);
    if (guard < 0) {
        ::close(stop_pipe[1]);
        return false;
    }
    guard_ = guard;
    port_ = port;
    profile_path_ = profile.path();
    LiveBrowsers::add({guard, stop_pipe[1], std::move(profile)});
    return true;
}

bool ChromedriverProcess::wait_until_ready() {
    WireClient client(base_url());
    const auto deadline = std::chrono::steady_clock::now() + kReadyLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (has_exited(guard_)) {
            // Already waited for: only the pipe and the profile are left to let go.
            if (std::optional<GuardedBrowser> gone = LiveBrowsers::take(guard_)) ::close(gone->stop_fd);
            guard_ = -1;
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
    if (guard_ <= 0) return;
    if (std::optional<GuardedBrowser> browser = LiveBrowsers::take(guard_)) end_browser(std::move(*browser));
    guard_ = -1;
}

}  // namespace browser
