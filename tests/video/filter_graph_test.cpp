/*
 * Checks the encode job that video::build_encode_job derives from described clips, without reading
 * any media. The helpers fill in MediaInfo by hand, the tests add options, an intro, an outro or
 * music, and the resulting job is inspected for frame count, size, sound and argument list. The
 * paths need not exist, because the facts that probing would give are already in the inputs.
 * Options that leave nothing to encode must end in core::Error.
 */
#include "video/filter_graph.h"

#include <gtest/gtest.h>

#include "core/error.h"

using video::ChainInputs;
using video::ClipInput;
using video::MediaInfo;

namespace {

// Every clip runs at 25 frames a second, so an expected frame count is the seconds times 25. A
// silent clip is marked by audio index -1 together with sample rate 0; a clip with sound has its
// picture in stream 0 and its sound in stream 1.
MediaInfo clip_facts(int width, int height, double seconds, bool sound) {
    MediaInfo info;
    info.duration = seconds;
    info.width = width;
    info.height = height;
    info.fps = QStringLiteral("25/1");
    info.fps_value = 25;
    info.video_index = 0;
    info.audio_index = sound ? 1 : -1;
    info.sample_rate = sound ? 48000 : 0;
    return info;
}

ChainInputs source_of(int width, int height, double seconds, bool sound = true) {
    ChainInputs inputs;
    inputs.source = {QStringLiteral("/videos/source.mp4"), clip_facts(width, height, seconds, sound)};
    return inputs;
}

TEST(FilterGraph, FramesSizeAndSoundOfTheJob) {
    struct Case {
        const char* name;
        ChainInputs inputs;
        qint64 frames;
        int width;
        int height;
        bool sound;
    };
    // The cuts come off before the speed is applied: 60 - 3 - 2 = 55 s, and 55 / 1.1 = 50 s, which
    // gives 50 * 25 = 1250 frames.
    ChainInputs cut = source_of(1280, 720, 60);
    cut.options.remove_start = 3;
    cut.options.remove_end = 2;
    cut.options.speed = 1.1;
    // Only the outro has sound here, yet the job as a whole must report sound. The crop keeps
    // 960x1080 of the source, which scales to 320x360 at the common height.
    ChainInputs composed = source_of(1920, 1080, 10, false);
    composed.options.crop_rect = video::CropRect{0, 0, 960, 1080};
    composed.header = ClipInput{QStringLiteral("/i.mp4"), clip_facts(1280, 720, 2, false)};
    composed.tailer = ClipInput{QStringLiteral("/o.mp4"), clip_facts(640, 360, 1, true)};
    // The smallest height is 75, which is rounded down to the even 74. The 99x75 intro then scales
    // to about 97.7x74 and the 160x120 source to about 98.7x74, and both fit the even width 98.
    // Length is (4 + 1) * 25 = 125 frames.
    ChainInputs odd_intro = source_of(160, 120, 4);
    odd_intro.header = ClipInput{QStringLiteral("/i.mp4"), clip_facts(99, 75, 1, true)};
    ChainInputs mute_with_music = source_of(320, 240, 8, false);
    mute_with_music.bgm_path = QStringLiteral("/music/1.mp3");

    const Case cases[] = {
        {"55 s cut, 1.1 times faster", cut, 1250, 1280, 720, true},
        // Height of the smallest part, 360; the cropped half-width video becomes 320 wide, the intro 640.
        {"intro and outro", composed, 250 + 50 + 25, 640, 360, true},
        {"odd intro height", odd_intro, 125, 98, 74, true},
        {"music over a silent video", mute_with_music, 200, 320, 240, true},
        {"silent video, no music", source_of(320, 240, 8, false), 200, 320, 240, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const video::EncodeJob job = video::build_encode_job(c.inputs, QStringLiteral("/out/a.mp4"));
        EXPECT_EQ(job.total_frames, c.frames);
        EXPECT_EQ(job.width, c.width);
        EXPECT_EQ(job.height, c.height);
        EXPECT_EQ(job.has_audio, c.sound);
    }
}

// A leading dash would make ffmpeg read a path as an option, and a scheme such as http would make
// it open a connection. The file: prefix rules out both readings, for inputs as well as for the
// output.
TEST(FilterGraph, PathsAreArgumentsThatCannotTurnIntoOptionsOrProtocols) {
    ChainInputs inputs = source_of(320, 240, 8);
    inputs.source.path = QStringLiteral("-dump");
    inputs.watermark_path = QStringLiteral("http://host/mark.png");
    inputs.bgm_path = QStringLiteral("/music/a;b[c].mp3");
    const QStringList arguments = video::build_encode_job(inputs, QStringLiteral("-y.mp4")).arguments;
    for (const QString& path : {QStringLiteral("-dump"), QStringLiteral("http://host/mark.png"),
                                QStringLiteral("/music/a;b[c].mp3"), QStringLiteral("-y.mp4")}) {
        // QStringList::contains compares whole elements, so the second check fails if the bare
        // path is passed anywhere as an argument of its own.
        EXPECT_TRUE(arguments.contains(QStringLiteral("file:") + path)) << path.toStdString();
        EXPECT_FALSE(arguments.contains(path)) << path.toStdString();
    }
    // Semicolons and brackets separate chains and name pads in a filter graph. The music path
    // contains both, so it must stay an input argument and never be written into the graph text.
    const QString graph = arguments.at(arguments.indexOf(QStringLiteral("-filter_complex")) + 1);
    EXPECT_FALSE(graph.contains(QStringLiteral("music")));
    EXPECT_EQ(arguments.last(), QStringLiteral("file:-y.mp4"));
}

// The first case cuts 3 + 2 = 5 s from a 5 s clip, so exactly nothing is left; the boundary itself
// is refused. The second has speed 0, for which no finite length exists.
TEST(FilterGraph, OptionsThatLeaveNoVideoAreRefused) {
    ChainInputs too_much_cut = source_of(320, 240, 5);
    too_much_cut.options.remove_start = 3;
    too_much_cut.options.remove_end = 2;
    ChainInputs no_speed = source_of(320, 240, 5);
    no_speed.options.speed = 0;
    for (const ChainInputs& inputs : {too_much_cut, no_speed})
        EXPECT_THROW(video::build_encode_job(inputs, QStringLiteral("/out/a.mp4")), core::Error);
}

}  // namespace
