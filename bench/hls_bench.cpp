// Wall time of an HLS download of 200 segments from a server that takes 20 ms per request: our pool against
// one-at-a-time fetching, against ffmpeg's own HLS reader and against yt-dlp fetching the same number of
// segments at once, on the same server in the same run, and against the ideal (segments / pool x delay).
// For the default pool also when its last segment arrived: what follows is the end of the MP4 remux.

#include <httplib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "core/process_runner.h"
#include "gather/m3u8_helper.h"

namespace {

constexpr int kSegments = 200;
constexpr int kDelayMs = 20;

void run_tool(const QString& program, const QStringList& arguments) {
    core::ProcessSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    if (!core::ProcessRunner(std::move(spec)).run().ok()) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
}

void ffmpeg(const QStringList& arguments) {
    run_tool(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                   QStringLiteral("error"), QStringLiteral("-y")} +
                                           arguments);
}

double seconds_of(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed() / 1000.0;
}

// The download's console lines would bury the figures: they go nowhere while it runs.
void quietly(const std::function<void()>& work) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    FILE* sink = std::fopen("/dev/null", "w");
    ::dup2(fileno(sink), STDOUT_FILENO);
    work();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::fclose(sink);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString site = dir.filePath(QStringLiteral("site"));
    QDir().mkpath(site);

    std::printf("making %d one-second segments...\n", kSegments);
    ffmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=320x240:rate=10:duration=%1").arg(kSegments),
            "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-f", "hls", "-hls_time", "1",
            "-hls_playlist_type", "vod", "-hls_segment_filename", site + "/seg%d.ts", site + "/index.m3u8"});

    // Keep-alive stays on: ffmpeg's reader reuses its connection, as a real server would let it.
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.set_mount_point("/", site.toStdString());
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kDelayMs));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString playlist = QStringLiteral("http://127.0.0.1:%1/index.m3u8").arg(port);

    double last_segment = 0;
    const auto ours = [&](int parallel, const char* folder) {
        const QString save = dir.filePath(QString::fromLatin1(folder));
        QDir().mkpath(save);
        gather::HlsOptions options;
        options.parallel = parallel;
        QElapsedTimer since_start;
        options.on_percent = [&](int percent) {
            if (percent == 100) last_segment = since_start.elapsed() / 1000.0;
        };
        since_start.start();
        return seconds_of(
            [&] { quietly([&] { gather::M3u8Helper(options).download(playlist, save, "video"); }); });
    };
    std::printf("downloading %d segments, %d ms per request...\n", kSegments, kDelayMs);
    const double one_at_a_time = ours(1, "one");
    const double pooled = ours(gather::HlsOptions().parallel, "pool");
    const double pooled_last_segment = last_segment;
    const double pooled8 = ours(8, "pool8");
    const double reader = seconds_of([&] {
        ffmpeg({"-i", playlist, "-c", "copy", dir.filePath("ffmpeg.mp4")});
    });

    const int pool = gather::HlsOptions().parallel;
    const QStringList ytdlp_quiet{QStringLiteral("--ignore-config"), QStringLiteral("--quiet"),
                                  QStringLiteral("--no-warnings")};
    // Its interpreter's start is part of its wall time; measured alone so it can be told apart.
    const double ytdlp_start =
        seconds_of([&] { run_tool(QStringLiteral("yt-dlp"), ytdlp_quiet + QStringList{"--version"}); });
    const double ytdlp = seconds_of([&] {
        run_tool(QStringLiteral("yt-dlp"),
                 ytdlp_quiet + QStringList{"--downloader", "m3u8:native", "-N", QString::number(pool), "-o",
                                           dir.filePath("ytdlp.%(ext)s"), playlist});
    });
    const double ideal = kSegments * kDelayMs / 1000.0 / pool;

    std::printf("one at a time          %6.2f s\n", one_at_a_time);
    std::printf("pool of %d (default)    %6.2f s   %.1f x faster than one at a time\n",
                gather::HlsOptions().parallel, pooled, one_at_a_time / pooled);
    std::printf("  its last segment at    %6.2f s   the MP4 was done %.0f ms later\n", pooled_last_segment,
                (pooled - pooled_last_segment) * 1000);
    std::printf("pool of 8              %6.2f s   %.1f x faster than one at a time\n", pooled8,
                one_at_a_time / pooled8);
    std::printf("ffmpeg -i playlist     %6.2f s   the default pool is %.1f x faster\n", reader,
                reader / pooled);
    std::printf(
        "yt-dlp -N %d            %6.2f s   (%.2f s of it starting Python) the default pool is %.2f x "
        "faster, %.2f x faster than its download alone\n",
        pool, ytdlp, ytdlp_start, ytdlp / pooled, (ytdlp - ytdlp_start) / pooled);
    std::printf("ideal for a pool of %d  %6.2f s   the default pool takes %.2f x the ideal\n", pool, ideal,
                pooled / ideal);

    server.stop();
    serving.join();
    return 0;
}
