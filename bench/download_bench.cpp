// A 1 GiB file served on loopback, fetched by `curl -o`, by download_largefile and by download_file, each
// in a child process of its own whose standard output is read as the console pane reads the program's:
// wall time, CPU time and peak memory as ratios to curl's, in the same run, and the bar updates written.

#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/http.h"

namespace {

constexpr std::size_t kSize = std::size_t{1} << 30;
// The last copy of the pattern in the file is cut short, since kSize is not a multiple of this.
constexpr std::size_t kPatternSize = 1048573;  // prime, so no block of the file repeats at a page boundary
constexpr int kRounds = 3;
constexpr std::size_t kSmallSize = std::size_t{1} << 20;

// Built on the first call and shared afterwards by the server's handlers and the comparison. The i
// / 251 term breaks the 256-byte cycle that i * 7 alone would have: byte 251 is (1757 + 1) % 256 =
// 222 instead of 221.
const std::string& pattern() {
    static const std::string bytes = [] {
        std::string b(kPatternSize, '\0');
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7 + i / 251) % 256);
        return b;
    }();
    return bytes;
}

struct Run {
    double wall = 0;
    double cpu = 0;
    long peak_kib = 0;
    long updates = 0;  // "\r" bar updates the child wrote to its standard output
};

// Runs the command as a child whose standard output is read here, as the console pane reads the program's.
Run run_child(const std::vector<std::string>& command) {
    int out[2];
    if (::pipe(out) != 0) std::exit(1);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        // Reached only when execvp fails. _Exit skips the exit handlers and stdio buffers copied
        // from the parent, and the nonzero status makes the parent stop the benchmark.
        std::_Exit(127);
    }
    ::close(out[1]);
    Run run;
    // read returns 0 only when every write end is closed, so the parent had to close its own
    // first. The pipe is drained before wait4, because a child blocked on a full pipe would never
    // exit.
    char buffer[65536];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof(buffer))) > 0;)
        run.updates += std::count(buffer, buffer + got, '\r');
    ::close(out[0]);
    int status = 0;
    // wait4 reports this one child, so earlier runs and the server's work in the parent stay out
    // of the CPU figure.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.wall = timer.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", command[0].c_str());
        std::exit(1);
    }
    run.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
              usage.ru_stime.tv_usec / 1e6;
    // Linux gives ru_maxrss in KiB.
    run.peak_kib = usage.ru_maxrss;
    return run;
}

// The size is compared first, so a truncated file fails without being read. The offset runs on
// across blocks and wraps with the pattern: file byte 1048573 must equal pattern byte 0.
bool same_as_served(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != static_cast<qint64>(kSize)) return false;
    std::size_t offset = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        for (qsizetype i = 0; i < block.size(); ++i, ++offset)
            if (block[i] != pattern()[offset % kPatternSize]) return false;
    }
    return true;
}

// Picks by wall time alone; the CPU time and peak are those of that same run, not minimums of
// their own. The list must not be empty.
Run best(const std::vector<Run>& runs) {
    return *std::min_element(runs.begin(), runs.end(),
                             [](const Run& a, const Run& b) { return a.wall < b.wall; });
}

void print(const char* name, const Run& run, const Run& curl) {
    std::printf(
        "%-20s %6.2f s wall (%.2f x curl, throughput %.2f x), %6.2f s CPU (%.2f x), peak %6.1f MiB (%.2f x)",
        name, run.wall, run.wall / curl.wall, curl.wall / run.wall, run.cpu, run.cpu / curl.cpu,
        run.peak_kib / 1024.0, static_cast<double>(run.peak_kib) / curl.peak_kib);
    std::printf(", %ld bar updates\n", run.updates);
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark starts itself again with these flags, so each download is measured in a fresh
    // process that never starts the server.
    if (argc == 4 && std::strcmp(argv[1], "--largefile") == 0) {
        http::download_largefile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--file") == 0) {
        http::download_file(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 0;
    }

    httplib::Server server;
    server.Get("/big.bin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            kSize, "application/octet-stream",
            [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t at = offset % kPatternSize;
                // A piece stops at the end of the pattern, at the length still wanted or at 64
                // KiB, whichever comes first. At offset 1048000 only 573 bytes are left in the
                // pattern, so 573 are sent; the next call starts at pattern byte 0. httplib calls
                // again with the advanced offset until kSize bytes are out.
                const std::size_t piece = std::min({length, kPatternSize - at, std::size_t{65536}});
                return sink.write(pattern().data() + at, piece);
            });
    });
    server.Get("/small.bin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(pattern().substr(0, kSmallSize), "application/octet-stream");
    });
    // Binding before the thread starts makes the port known here; listen_after_bind then blocks
    // that thread until stop().
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string url = base + "/big.bin";

    QTemporaryDir dir;
    const std::string target = dir.filePath(QStringLiteral("big.bin")).toStdString();
    std::vector<Run> curl, largefile, whole;
    bool identical = true;
    for (int round = 0; round < kRounds; ++round) {
        std::printf("round %d of %d...\n", round + 1, kRounds);
        std::fflush(stdout);
        curl.push_back(run_child({"curl", "-s", "-o", target, url}));
        identical = identical && same_as_served(QString::fromStdString(target));
        // Removed after each check, so a download that wrote nothing cannot pass on its
        // predecessor's file.
        QFile::remove(QString::fromStdString(target));
        largefile.push_back(run_child({argv[0], "--largefile", url, target}));
        identical = identical && same_as_served(QString::fromStdString(target));
        QFile::remove(QString::fromStdString(target));
        whole.push_back(run_child({argv[0], "--file", url, target}));
        identical = identical && same_as_served(QString::fromStdString(target));
        QFile::remove(QString::fromStdString(target));
    }
    // The same program fetching 1 MiB: what its peak memory is without the size of the file.
    const Run small = run_child({argv[0], "--largefile", base + "/small.bin", target});
    QFile::remove(QString::fromStdString(target));
    server.stop();
    // stop() makes listen_after_bind return; destroying a thread that was not joined would
    // terminate the program.
    serving.join();

    const Run reference = best(curl);
    std::printf("1 GiB from loopback, best of %d rounds\n", kRounds);
    print("curl -o", reference, reference);
    print("download_largefile", best(largefile), reference);
    print("download_file", best(whole), reference);
    std::printf("download_largefile peak for 1 MiB: %.1f MiB, for 1 GiB: %.1f MiB\n", small.peak_kib / 1024.0,
                best(largefile).peak_kib / 1024.0);
    std::printf("files identical to the served bytes: %s\n", identical ? "yes" : "NO");
    // One mismatch in any round makes the exit status 1, though all figures are still printed.
    return identical ? 0 : 1;
}
