// CPU and wall time of the full edit chain, run through the command-line processor, against the encode
// floor of its own output (a plain re-encode of the chain's result: what x264 alone costs for these
// frames) and a plain re-encode of the source, all in the same run.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/process_runner.h"

namespace {

constexpr int kRounds = 2;

struct Cost {
    double wall = 1e9;
    double cpu = 1e9;

    void keep_best(const Cost& other) {
        wall = std::min(wall, other.wall);
        cpu = std::min(cpu, other.cpu);
    }
};

double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs a program to its end; its CPU time and that of every child it waited for count.
Cost run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    core::ProcessSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    spec.stall_limit = std::chrono::minutes(10);
    if (output) spec.on_stdout_data = [output](const QByteArray& data) { *output += data; };
    QByteArray errors;
    spec.on_stderr_line = [&errors](const QString& line) { errors += line.toUtf8() + '\n'; };
    const double cpu_before = children_cpu_seconds();
    QElapsedTimer timer;
    timer.start();
    const core::ProcessResult result = core::ProcessRunner(std::move(spec)).run();
    Cost cost{timer.elapsed() / 1000.0, children_cpu_seconds() - cpu_before};
    if (!result.ok()) {
        std::fprintf(stderr, "%s failed (%s):\n%s", qUtf8Printable(program),
                     qUtf8Printable(result.describe()), errors.constData());
        std::exit(1);
    }
    return cost;
}

Cost ffmpeg(QStringList arguments) {
    arguments.prepend(QStringLiteral("-y"));
    arguments.prepend(QStringLiteral("error"));
    arguments.prepend(QStringLiteral("-loglevel"));
    arguments.prepend(QStringLiteral("-nostdin"));
    return run(QStringLiteral("ffmpeg"), arguments);
}

void make_clip(const QString& path, const QString& picture, const QString& sound, int seconds) {
    ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-t", QString::number(seconds), "-c:v",
            "libx264", "-preset", "veryfast", "-c:a", "aac", path});
}

void print(const char* name, const Cost& cost) {
    std::printf("%-36s wall %7.2f s   cpu %7.2f s\n", name, cost.wall, cost.cpu);
}

void print_ratio(const char* name, const Cost& over, const Cost& under) {
    std::printf("%-36s wall %7.2f     cpu %7.2f\n", name, over.wall / under.wall, over.cpu / under.cpu);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const QString processor = QStringLiteral(ZADEVIV_BINARY_DIR "/zadeviv-process");

    std::puts("making a 60 s 1280x720 source with sound, intro, outro, watermark and music...");
    make_clip(path("source.mp4"), "testsrc2=s=1280x720:r=30", "sine=f=440:r=44100", 60);
    make_clip(path("intro.mp4"), "testsrc=s=1280x720:r=30", "sine=f=660:r=44100", 2);
    make_clip(path("outro.mp4"), "smptebars=s=960x540:r=25", "sine=f=880:r=44100", 2);
    ffmpeg(
        {"-f", "lavfi", "-i", "color=c=white@0.6:s=240x80,format=rgba", "-frames:v", "1", path("mark.png")});
    ffmpeg({"-f", "lavfi", "-i", "sine=f=330:r=44100", "-t", "30", "-c:a", "libmp3lame", path("music.mp3")});

    const QStringList every_edit{path("source.mp4"),
                                 path("chain.mp4"),
                                 "--crop",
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
    QByteArray command;
    run(processor, QStringList(every_edit) << "--print-command", &command);
    std::printf("the chain's ffmpeg command:\n%s\n", command.constData());

    // Rounds alternate so that a busy moment of the shared machine does not fall on one side only; the
    // best of each counts.
    Cost chain;
    Cost floor;
    Cost plain;
    for (int round = 0; round < kRounds; ++round) {
        chain.keep_best(run(processor, every_edit));
        floor.keep_best(
            ffmpeg({"-i", path("chain.mp4"), "-c:v", "libx264", "-c:a", "aac", path("floor.mp4")}));
        plain.keep_best(
            ffmpeg({"-i", path("source.mp4"), "-c:v", "libx264", "-c:a", "aac", path("plain.mp4")}));
        std::printf("round %d of %d done\n", round + 1, kRounds);
    }
    print("chain, every edit:", chain);
    print("encode floor of the chain's output:", floor);
    print("plain re-encode of the source:", plain);
    print_ratio("chain / encode floor (aim cpu 1.15):", chain, floor);
    print_ratio("chain / plain re-encode:", chain, plain);
    return 0;
}
