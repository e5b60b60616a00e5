// CPU, wall time and peak memory of the full edit chain on both engines (the ffmpeg graph and the in-process
// engine), each run through the command-line processor, against the encode floor of the chain's own output
// (a plain re-encode of the result: what x264 alone costs for these frames), and a batch of six rows three
// at a time on each engine, all in the same run. The in-process engine runs in a child of the processor
// per job ("--run-chain"), as the program runs it; what starting that child costs is measured apart.

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "core/process_runner.h"

namespace {

constexpr int kRounds = 2;
constexpr int kSourceSeconds = 30;
constexpr int kBatchSourceSeconds = 8;
constexpr int kBatchRows = 6;
constexpr int kBatchWorkers = 3;
constexpr int kStarts = 10;

struct Cost {
    double wall = 1e9;
    double cpu = 1e9;
    double peak_mb = 1e9;

    void keep_best(const Cost& other) {
        wall = std::min(wall, other.wall);
        cpu = std::min(cpu, other.cpu);
        peak_mb = std::min(peak_mb, other.peak_mb);
    }
};

double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The resident memory of every process below this one, added up: the processor with its ffmpeg and ffprobe
// children counts as one tree, as they are alive at the same time.
double descendants_rss_mb() {
    std::map<long, long> parent;
    std::map<long, double> rss_mb;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const long pid = name.toLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after_name = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after_name.size() < 22) continue;
        parent[pid] = after_name[1].toLong();
        rss_mb[pid] = after_name[21].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    }
    double total = 0;
    for (const auto& [pid, mb] : rss_mb)
        for (long up = parent[pid]; up > 1; up = parent.count(up) ? parent[up] : 0)
            if (up == long(getpid())) {
                total += mb;
                break;
            }
    return total;
}

// Samples the memory of this process's descendants until stopped and keeps the highest sum.
class TreePeak {
  public:
    TreePeak()
        : sampler_([this] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), descendants_rss_mb());
                  std::this_thread::sleep_for(std::chrono::milliseconds(25));
              }
          }) {}
    ~TreePeak() { stop(); }
    double stop() {
        stop_ = true;
        if (sampler_.joinable()) sampler_.join();
        return peak_;
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread sampler_;
};

void run_child(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    core::ProcessSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    spec.stall_limit = std::chrono::minutes(10);
    if (output) spec.on_stdout_data = [output](const QByteArray& data) { *output += data; };
    QByteArray errors;
    spec.on_stderr_line = [&errors](const QString& line) { errors += line.toUtf8() + '\n'; };
    const core::ProcessResult result = core::ProcessRunner(std::move(spec)).run();
    if (!result.ok()) {
        std::fprintf(stderr, "%s failed (%s):\n%s", qUtf8Printable(program),
                     qUtf8Printable(result.describe()), errors.constData());
        std::exit(1);
    }
}

// Runs a program to its end; its CPU time and that of every child it waited for count, and the peak memory
// of its whole tree.
Cost run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    const double cpu_before = children_cpu_seconds();
    TreePeak peak;
    QElapsedTimer timer;
    timer.start();
    run_child(program, arguments, output);
    return {timer.elapsed() / 1000.0, children_cpu_seconds() - cpu_before, peak.stop()};
}

// Runs the jobs `workers` at a time, as the processing page does with its rows.
Cost run_batch(const QString& program, const std::vector<QStringList>& jobs, int workers) {
    const double cpu_before = children_cpu_seconds();
    TreePeak peak;
    QElapsedTimer timer;
    timer.start();
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker)
        threads.emplace_back([&] {
            for (size_t job = next++; job < jobs.size(); job = next++) run_child(program, jobs[job]);
        });
    for (std::thread& thread : threads) thread.join();
    return {timer.elapsed() / 1000.0, children_cpu_seconds() - cpu_before, peak.stop()};
}

QStringList quiet_ffmpeg(QStringList arguments) {
    return QStringList{"-nostdin", "-loglevel", "error", "-y"} + arguments;
}

void make_clip(const QString& path, const QString& picture, const QString& sound, int seconds) {
    run(QStringLiteral("ffmpeg"), quiet_ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound,
                                                "-t", QString::number(seconds), "-c:v", "libx264", "-preset",
                                                "veryfast", "-c:a", "aac", path}));
}

void print(const char* name, const Cost& cost) {
    std::printf("%-40s wall %7.2f s   cpu %7.2f s   peak %6.0f MB\n", name, cost.wall, cost.cpu,
                cost.peak_mb);
}

void print_ratio(const char* name, double ratio) {
    std::printf("%-58s %6.2f\n", name, ratio);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const QString processor = QStringLiteral(ZADEVIV_BINARY_DIR "/zadeviv-process");

    std::printf("making a %d s 1280x720 source with sound, intro, outro, watermark and music...\n",
                kSourceSeconds);
    make_clip(path("source.mp4"), "testsrc2=s=1280x720:r=30", "sine=f=440:r=44100", kSourceSeconds);
    make_clip(path("short.mp4"), "testsrc2=s=1280x720:r=30", "sine=f=440:r=44100", kBatchSourceSeconds);
    make_clip(path("intro.mp4"), "testsrc=s=1280x720:r=30", "sine=f=660:r=44100", 2);
    make_clip(path("outro.mp4"), "smptebars=s=960x540:r=25", "sine=f=880:r=44100", 2);
    run(QStringLiteral("ffmpeg"), quiet_ffmpeg({"-f", "lavfi", "-i", "color=c=white@0.6:s=240x80,format=rgba",
                                                "-frames:v", "1", path("mark.png")}));
    run(QStringLiteral("ffmpeg"), quiet_ffmpeg({"-f", "lavfi", "-i", "sine=f=330:r=44100", "-t", "30", "-c:a",
                                                "libmp3lame", path("music.mp3")}));

    const QStringList every_edit{"--crop",
                                 "40,20,1200,680",
                                 "--remove-start",
                                 "3",
                                 "--remove-end",
                                 "2",
                                 "--mirror",
                                 "--watermark",
                                 path("mark.png"),
                                 "--wm-pos",
                                 "right_bottom",
                                 "--brightness",
                                 "1.2",
                                 "--speed",
                                 "1.1",
                                 "--grey",
                                 "--music",
                                 path("music.mp3"),
                                 "--intro",
                                 path("intro.mp4"),
                                 "--outro",
                                 path("outro.mp4")};
    const auto chain = [&](const QString& source, const QString& out, const char* engine) {
        return QStringList{source, out, "--engine", QString::fromLatin1(engine)} + every_edit;
    };
    QByteArray command;
    run(processor, chain(path("source.mp4"), path("chain.mp4"), "graph") << "--print-command", &command);
    std::printf("the graph engine's ffmpeg command:\n%s\n", command.constData());

    // Rounds alternate so that a busy moment of the shared machine does not fall on one side only; the
    // best of each counts.
    Cost graph;
    Cost own;
    Cost floor;
    for (int round = 0; round < kRounds; ++round) {
        graph.keep_best(run(processor, chain(path("source.mp4"), path("graph.mp4"), "graph")));
        own.keep_best(run(processor, chain(path("source.mp4"), path("own.mp4"), "inprocess")));
        floor.keep_best(run(QStringLiteral("ffmpeg"), quiet_ffmpeg({"-i", path("own.mp4"), "-c:v", "libx264",
                                                                    "-c:a", "aac", path("floor.mp4")})));
        std::printf("round %d of %d done\n", round + 1, kRounds);
    }
    std::vector<QStringList> graph_rows;
    std::vector<QStringList> own_rows;
    for (int row = 0; row < kBatchRows; ++row) {
        const QString out = path("row") + QString::number(row);
        graph_rows.push_back(chain(path("short.mp4"), out + "g.mp4", "graph"));
        own_rows.push_back(chain(path("short.mp4"), out + "o.mp4", "inprocess"));
    }
    Cost graph_batch;
    Cost own_batch;
    for (int round = 0; round < kRounds; ++round) {
        own_batch.keep_best(run_batch(processor, own_rows, kBatchWorkers));
        graph_batch.keep_best(run_batch(processor, graph_rows, kBatchWorkers));
        std::printf("batch round %d of %d done\n", round + 1, kRounds);
    }

    // A start of the processor that loads libav and ends at once: what each job pays for its chain child.
    Cost start;
    for (int round = 0; round < kStarts; ++round)
        start.keep_best(run(processor, {QStringLiteral("--version")}));

    print("graph engine, every edit:", graph);
    print("in-process engine, every edit:", own);
    print("encode floor of the chain's output:", floor);
    print("graph engine, six rows three at a time:", graph_batch);
    print("in-process engine, six rows three at a time:", own_batch);
    print_ratio("in-process cpu / encode floor (aim 1.25 at most):", own.cpu / floor.cpu);
    print_ratio("graph cpu / encode floor:", graph.cpu / floor.cpu);
    print_ratio("graph cpu / in-process cpu (aim 1.3 at least):", graph.cpu / own.cpu);
    print_ratio("graph wall / in-process wall:", graph.wall / own.wall);
    print_ratio("in-process peak / graph tree peak (aim 1 at most):", own.peak_mb / graph.peak_mb);
    print_ratio("six rows: in-process wall / graph wall (aim 1 at most):", own_batch.wall / graph_batch.wall);
    print_ratio("six rows: graph cpu / in-process cpu:", graph_batch.cpu / own_batch.cpu);
    std::printf(
        "start of a chain child (best of %d): wall %.1f ms, cpu %.1f ms; share of one row's wall %.4f\n",
        kStarts, start.wall * 1000, start.cpu * 1000,
        start.wall / (own_batch.wall * kBatchWorkers / kBatchRows));
    return 0;
}
