// Wall time of the full edit chain against a plain re-encode of the same source, in the same run.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "core/db.h"
#include "video/tool_run.h"
#include "video/video_helper.h"

namespace {

constexpr int kRounds = 2;

void ffmpeg(QStringList arguments) {
    arguments.prepend(QStringLiteral("-y"));
    arguments.prepend(QStringLiteral("error"));
    arguments.prepend(QStringLiteral("-loglevel"));
    arguments.prepend(QStringLiteral("-nostdin"));
    video::run_tool(QStringLiteral("ffmpeg"), arguments);
}

void make_clip(const QString& path, const QString& picture, const QString& sound, int seconds) {
    ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-t", QString::number(seconds), "-c:v",
            "libx264", "-preset", "veryfast", "-c:a", "aac", path});
}

class NoProgress : public video::ProgressLogger {
  public:
    void bars_callback(const QString&, const QString&, double, double) override {}
};

double seconds_of(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };

    std::puts("making a 60 s 1280x720 source with sound, intro, outro, watermark and music...");
    make_clip(path("source.mp4"), "testsrc2=s=1280x720:r=30", "sine=f=440:r=44100", 60);
    make_clip(path("intro.mp4"), "testsrc=s=1280x720:r=30", "sine=f=660:r=44100", 2);
    make_clip(path("outro.mp4"), "smptebars=s=960x540:r=25", "sine=f=880:r=44100", 2);
    ffmpeg(
        {"-f", "lavfi", "-i", "color=c=white@0.6:s=240x80,format=rgba", "-frames:v", "1", path("mark.png")});
    QDir().mkpath(path("music"));
    ffmpeg(
        {"-f", "lavfi", "-i", "sine=f=330:r=44100", "-t", "30", "-c:a", "libmp3lame", path("music/1.mp3")});

    db::DB::open(path("db.db"), QStringLiteral(ZADEVIV_SOURCE_DIR "/static/ins.sql"));
    db::setting_common_update({{QStringLiteral("music_filepath"), path("music")}});

    video::VideoOptions every_edit;
    every_edit.crop_rect = video::CropRect{40, 20, 1200, 680};
    every_edit.remove_start = 3;
    every_edit.remove_end = 2;
    every_edit.mirrorx = true;
    every_edit.watermark_filepath = path("mark.png");
    every_edit.watermark_position = QStringLiteral("right_bottom");
    every_edit.light = 1.2;
    every_edit.speed = 1.1;
    every_edit.black = true;
    every_edit.header_filepath = path("intro.mp4");
    every_edit.tailer_filepath = path("outro.mp4");
    every_edit.music_id = 1;

    // Without black-and-white the colour steps keep full chroma, the dearer case for the encoder.
    video::VideoOptions colour = every_edit;
    colour.black = false;

    // Rounds alternate so that a busy moment of the machine does not fall on one side only; the best of each
    // counts.
    double plain = 1e9;
    double chain = 1e9;
    double colour_chain = 1e9;
    const auto run_chain = [&](const video::VideoOptions& options) {
        return seconds_of([&] {
            NoProgress logger;
            video::VideoHelper(path("source.mp4")).start(options, path("chain.mp4"), logger);
        });
    };
    for (int round = 0; round < kRounds; ++round) {
        plain = std::min(
            plain, seconds_of([&] {
                ffmpeg({"-i", path("source.mp4"), "-c:v", "libx264", "-c:a", "aac", path("plain.mp4")});
            }));
        chain = std::min(chain, run_chain(every_edit));
        colour_chain = std::min(colour_chain, run_chain(colour));
        std::printf(
            "round %d: best so far: plain %.2f s, every edit %.2f s, every edit but black-and-white %.2f s\n",
            round + 1, plain, chain, colour_chain);
    }
    std::printf("plain re-encode:                 %.2f s\n", plain);
    std::printf("every edit:                      %.2f s  ratio %.2f (aim: at most 1.30)\n", chain,
                chain / plain);
    std::printf("every edit but black-and-white:  %.2f s  ratio %.2f\n", colour_chain, colour_chain / plain);
    db::DB::close();
    return 0;
}
