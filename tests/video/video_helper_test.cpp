#include "video/video_helper.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "core/error.h"
#include "media_fixture.h"
#include "video/transcoding_bar_logger.h"

using namespace video_test;
using video::VideoHelper;
using video::VideoOptions;

namespace {

// Clips shared by every case of this file, made once.
class VideoHelperTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        const QString sine = tone(440, 0.2);
        make_clip(path("moving.mp4"), QStringLiteral("testsrc2=s=160x120:r=25"), 6, sine);
        make_clip(
            path("left_white.mp4"),
            QStringLiteral("color=c=black:s=160x120:r=25,drawbox=x=0:y=0:w=40:h=120:color=white:t=fill"), 2);
        make_clip(path("red.mp4"), QStringLiteral("color=c=red:s=160x120:r=25"), 2);
        make_clip(path("orange.mp4"), QStringLiteral("color=c=0xFA6432:s=160x120:r=25"), 2);
        make_clip(path("blue.mp4"), QStringLiteral("color=c=blue:s=160x120:r=25"), 4, sine);
        make_clip(path("odd.mp4"), QStringLiteral("testsrc2=s=161x121:r=30000/1001"), 2);
        // A phone video shown upright: stored 160 x 120, displayed 120 x 160.
        ffmpeg({QStringLiteral("-i"), path("moving.mp4"), QStringLiteral("-t"), QStringLiteral("2"),
                QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:v"),
                QStringLiteral("rotate=90"), path("turned.mp4")});
        make_clip(path("intro.mp4"), QStringLiteral("color=c=lime:s=240x90:r=30"), 1);
        make_clip(path("outro.mp4"), QStringLiteral("color=c=red:s=100x200:r=25"), 1, tone(880, 0.2));
        // 20 x 10: the left half opaque red, the right half fully transparent.
        make_picture(
            path(QStringLiteral("mark.png")),
            QStringLiteral("color=c=red:s=20x10,format=rgba,geq=r=255:g=0:b=0:a='if(lt(X,10),255,0)'"));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static QString path(const QString& name) { return dir_->filePath(name); }

    // Runs the chain on a source and returns the output path.
    static QString run(const QString& source, const VideoOptions& options, const QString& name = "out.mp4") {
        RecordingLogger logger;
        VideoHelper(path(source)).start(options, path(name), logger);
        return path(name);
    }

    static std::unique_ptr<QTemporaryDir> dir_;
};

std::unique_ptr<QTemporaryDir> VideoHelperTest::dir_;

void expect_rgb(const Rgb& got, const Rgb& want, int tolerance, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST_F(VideoHelperTest, ReadsTheSourceFactsAndRefusesAnUnreadableSource) {
    const VideoHelper helper(path("moving.mp4"));
    EXPECT_NEAR(helper.duration(), 6.0, 0.05);
    EXPECT_EQ(helper.w(), 160);
    EXPECT_EQ(helper.h(), 120);
    EXPECT_DOUBLE_EQ(helper.fps(), 25.0);
    EXPECT_THROW(VideoHelper(path("mark.txt")), core::Error);
    EXPECT_THROW(VideoHelper(path("missing.mp4")), core::Error);
}

TEST_F(VideoHelperTest, HeadTailCutAndSpeedSetTheLength) {
    struct Case {
        int remove_start;
        int remove_end;
        double speed;
        double seconds;
    };
    for (const Case& c :
         {Case{1, 2, 1.0, 3.0}, Case{1, 2, 1.2, 2.5}, Case{0, 0, 0.8, 7.5}, Case{2, 0, 1.0, 4.0}}) {
        SCOPED_TRACE(testing::Message() << c.remove_start << "/" << c.remove_end << " x" << c.speed);
        VideoOptions options;
        options.remove_start = c.remove_start;
        options.remove_end = c.remove_end;
        options.speed = c.speed;
        const video::MediaInfo out = video::probe_media(run("moving.mp4", options));
        EXPECT_NEAR(out.duration, c.seconds, 0.1);
        // The sound follows the picture's time change.
        const std::vector<float> sound = samples_of(path("out.mp4"));
        EXPECT_NEAR(double(sound.size()) / kSampleRate, c.seconds, 0.1);
    }
}

TEST_F(VideoHelperTest, CutLeavingNothingFailsBeforeEncoding) {
    VideoOptions options;
    options.remove_start = 4;
    options.remove_end = 3;
    QFile::remove(path("none.mp4"));
    EXPECT_THROW(run("moving.mp4", options, "none.mp4"), core::Error);
    EXPECT_FALSE(QFileInfo::exists(path("none.mp4")));
}

TEST_F(VideoHelperTest, MirrorMovesTheLeftEdgeToTheRight) {
    VideoOptions options;
    options.mirrorx = true;
    const Frame frame = frame_at(run("left_white.mp4", options), 0.5);
    expect_rgb(frame.at(150, 60), {255, 255, 255}, 6, "right edge");
    expect_rgb(frame.at(10, 60), {0, 0, 0}, 6, "left edge");
}

TEST_F(VideoHelperTest, BlackAndWhiteIsThePlainAverageOfTheComponents) {
    VideoOptions options;
    options.black = true;
    // Pure red averages to 85; a luma weighting would give about 76 or 54.
    expect_rgb(frame_at(run("red.mp4", options), 0.5).at(80, 60), {85, 85, 85}, 3, "red");
    // Neutral to the last step: a grey with a one-step tint would read as two slightly different colours.
    const Frame frame = frame_at(run("moving.mp4", options), 1.0);
    for (int y = 0; y < frame.height; y += 7)
        for (int x = 0; x < frame.width; x += 7) {
            const Rgb pixel = frame.at(x, y);
            ASSERT_EQ(pixel.r, pixel.g) << x << "," << y;
            ASSERT_EQ(pixel.g, pixel.b) << x << "," << y;
        }
}

TEST_F(VideoHelperTest, BrightnessMultipliesEachComponentCappedAtTheMaximum) {
    VideoOptions options;
    options.light = 1.2;
    expect_rgb(frame_at(run("orange.mp4", options), 0.5).at(80, 60), {255, 120, 60}, 5, "brighter");
    options.light = 0.8;
    expect_rgb(frame_at(run("orange.mp4", options), 0.5).at(80, 60), {200, 80, 40}, 5, "darker");
}

TEST_F(VideoHelperTest, WatermarkSitsFlushInItsCornerOfTheCroppedPictureFromFirstToLastFrame) {
    struct Case {
        QString position;
        int x;  // left edge of the mark in the 100 x 80 cropped picture
        int y;
        bool mirror = false;
    };
    // The mirror comes first, so the mark itself is never flipped.
    const Case cases[] = {{"left_top", 0, 0},       {"right_top", 80, 0}, {"left_bottom", 0, 70},
                          {"right_bottom", 80, 70}, {"centre", 0, 0},     {"right_top", 80, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.toStdString() + (c.mirror ? " mirrored" : ""));
        VideoOptions options;
        options.mirrorx = c.mirror;
        options.crop_rect = video::CropRect{20, 10, 100, 80};
        options.remove_start = 1;
        options.remove_end = 1;
        options.watermark_filepath = path("mark.png");
        options.watermark_position = c.position;
        const QString out = run("blue.mp4", options);
        const video::MediaInfo info = video::probe_media(out);
        ASSERT_EQ(info.width, 100);
        ASSERT_EQ(info.height, 80);
        EXPECT_NEAR(info.duration, 2.0, 0.1);
        for (double at : {0.0, info.duration - 0.08}) {
            const Frame frame = frame_at(out, at);
            expect_rgb(frame.at(c.x + 3, c.y + 5), {255, 0, 0}, 40, "opaque half");
            expect_rgb(frame.at(c.x + 16, c.y + 5), {0, 0, 255}, 40, "transparent half");
            expect_rgb(frame.at(50, 40), {0, 0, 255}, 10, "middle");
        }
    }
}

// The colour of the mark's invisible pixels (white here, as many editors save them) must not wash out its
// visible ones: 1-pixel stripes of opaque red and transparent white over black come out red, not pink.
TEST_F(VideoHelperTest, WatermarkKeepsItsColourToItsEdges) {
    make_picture(path("stripes.png"),
                 QStringLiteral(
                     "color=c=red:s=40x20,format=rgba,geq=r=255:g='if(mod(X,2),255,0)':b='if(mod(X,2),255,0)'"
                     ":a='if(mod(X,2),0,255)'"));
    make_clip(path("black.mp4"), QStringLiteral("color=c=black:s=160x120:r=25"), 2);
    VideoOptions options;
    options.watermark_filepath = path("stripes.png");
    const Frame frame = frame_at(run("black.mp4", options), 1.0);
    double red = 0;
    double green = 0;
    int pixels = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 2; x < 38; ++x, ++pixels) {
            red += frame.at(x, y).r;
            green += frame.at(x, y).g;
        }
    // Half red and half black give about 127; blended at a quarter of the colour resolution, about 82.
    EXPECT_GT(red / pixels, 110);
    EXPECT_LT(green / pixels, 25);
    expect_rgb(frame.at(60, 10), {0, 0, 0}, 6, "beside the mark");

    // An opaque red band in a mark of transparent white over blue: the picture keeps its own colour right up
    // to the band, and the band keeps its own to its edge, with no rim on either side.
    make_picture(path("band.png"),
                 QStringLiteral("color=c=red:s=40x20,format=rgba,geq=r=255:g='if(between(X,12,27),0,255)'"
                                ":b='if(between(X,12,27),0,255)':a='if(between(X,12,27),255,0)'"));
    options.watermark_filepath = path("band.png");
    const Frame band = frame_at(run("blue.mp4", options), 1.0);
    for (int y : {4, 10, 15}) {
        for (int x : {10, 11, 28, 29}) expect_rgb(band.at(x, y), {0, 0, 255}, 12, "beside the band");
        for (int x : {12, 13, 26, 27}) expect_rgb(band.at(x, y), {255, 0, 0}, 12, "edge of the band");
    }

    // An odd-sized mark in an odd place is laid whole, to its first and last row and column: white on black,
    // whose edges no colour subsampling blurs.
    make_picture(path("odd.png"), QStringLiteral("color=c=white:s=21x11,format=rgb24"));
    options.watermark_filepath = path("odd.png");
    options.watermark_position = QStringLiteral("right_bottom");
    const Frame corner = frame_at(run("black.mp4", options), 1.0);
    for (const auto& [x, y] :
         {std::pair{139, 109}, std::pair{159, 119}, std::pair{139, 119}, std::pair{159, 109}})
        expect_rgb(corner.at(x, y), {255, 255, 255}, 30, "mark");
    for (const auto& [x, y] : {std::pair{138, 114}, std::pair{150, 108}})
        expect_rgb(corner.at(x, y), {0, 0, 0}, 30, "beside the mark");
}

// A name is a name: never a numbered image sequence, whatever its extension says.
TEST_F(VideoHelperTest, WatermarkFileIsTheOneNamed) {
    // The file a sequence pattern "wm%d.png" would take instead.
    make_picture(path("wm1.png"), QStringLiteral("color=c=lime:s=20x10"));
    for (const QString name : {"wm%d.png", "mark png named.jpg", "mark"}) {
        SCOPED_TRACE(name.toStdString());
        QFile::remove(path(name));
        ASSERT_TRUE(QFile::copy(path("mark.png"), path(name)));
        VideoOptions options;
        options.watermark_filepath = path(name);
        const Frame frame = frame_at(run("blue.mp4", options), 0.5);
        expect_rgb(frame.at(3, 5), {255, 0, 0}, 40, "the named mark");
        expect_rgb(frame.at(50, 40), {0, 0, 255}, 10, "middle");
    }
}

TEST_F(VideoHelperTest, OutputSizeAndFrameRate) {
    struct Case {
        const char* name;
        QString source;
        std::optional<video::CropRect> crop;
        int width;
        int height;
    };
    const Case cases[] = {
        {"neutral options keep everything", "moving.mp4", std::nullopt, 160, 120},
        {"odd size made even", "odd.mp4", std::nullopt, 160, 120},
        {"turned phone video", "turned.mp4", video::CropRect{0, 0, 120, 150}, 120, 150},
        {"odd crop made even", "moving.mp4", video::CropRect{3, 5, 51, 41}, 50, 40},
        {"crop beyond the frame is clamped", "moving.mp4", video::CropRect{100, 80, 200, 200}, 60, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoOptions options;
        options.crop_rect = c.crop;
        const video::MediaInfo source = video::probe_media(path(c.source));
        const QString out_path = run(c.source, options);
        const video::MediaInfo out = video::probe_media(out_path);
        EXPECT_EQ(frame_at(out_path, 0).rgb.size(), c.width * c.height * 3);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.fps, source.fps);
        EXPECT_NEAR(out.duration, source.duration, 0.1);
        EXPECT_EQ(out.has_audio(), source.has_audio());
    }
}

TEST_F(VideoHelperTest, IntroAndOutroShareTheSmallestHeightCentredOnBlack) {
    VideoOptions options;
    options.remove_end = 2;
    options.header_filepath = path("intro.mp4");  // 240 x 90, silent
    options.tailer_filepath = path("outro.mp4");  // 100 x 200, with sound
    const QString out = run("blue.mp4", options);
    const video::MediaInfo info = video::probe_media(out);
    // 90 high; the canvas is as wide as the widest part: the intro.
    ASSERT_EQ(info.width, 240);
    ASSERT_EQ(info.height, 90);
    EXPECT_EQ(info.fps, QStringLiteral("25/1"));
    EXPECT_NEAR(info.duration, 4.0, 0.15);

    const Frame intro = frame_at(out, 0.5);
    expect_rgb(intro.at(5, 45), {0, 255, 0}, 30, "intro left");
    expect_rgb(intro.at(235, 45), {0, 255, 0}, 30, "intro right");
    // The 160 x 120 video becomes 120 x 90 in the middle.
    const Frame middle = frame_at(out, 2.0);
    expect_rgb(middle.at(30, 45), {0, 0, 0}, 10, "video left border");
    expect_rgb(middle.at(120, 45), {0, 0, 255}, 30, "video");
    expect_rgb(middle.at(210, 45), {0, 0, 0}, 10, "video right border");
    // The outro becomes 44 x 90.
    const Frame outro = frame_at(out, 3.5);
    expect_rgb(outro.at(120, 45), {255, 0, 0}, 30, "outro");
    expect_rgb(outro.at(60, 45), {0, 0, 0}, 10, "outro border");

    // The silent intro gets silence, the video and outro keep their sound.
    const std::vector<float> sound = samples_of(out);
    EXPECT_NEAR(double(sound.size()) / kSampleRate, 4.0, 0.15);
    EXPECT_LT(rms(sound, 0.1, 0.9), 0.01);
    EXPECT_NEAR(rms(sound, 1.2, 2.8), 0.2 / std::sqrt(2.0), 0.03);
    EXPECT_NEAR(rms(sound, 3.2, 3.8), 0.2 / std::sqrt(2.0), 0.03);
}

TEST_F(VideoHelperTest, ProgressFillsTheFrameBarAndTheRowPercentage) {
    struct Forwarding : RecordingLogger {
        explicit Forwarding(std::atomic<int>& percent) : row(percent) {}
        void bars_callback(const QString& bar, const QString& attr, double value, double old) override {
            RecordingLogger::bars_callback(bar, attr, value, old);
            row.bars_callback(bar, attr, value, old);
        }
        video::TranscodingBarLogger row;
    };
    std::atomic<int> percent{0};
    Forwarding logger(percent);
    VideoOptions options;
    options.speed = 1.2;
    VideoHelper(path("moving.mp4")).start(options, path("progress.mp4"), logger);

    ASSERT_GE(logger.calls.size(), 2u);
    EXPECT_EQ(logger.calls.front().attr, QStringLiteral("total"));
    EXPECT_NEAR(logger.calls.front().value, 125, 2);  // 6 s at 25 fps, 1.2 times faster
    double last = 0;
    for (size_t i = 1; i < logger.calls.size(); ++i) {
        EXPECT_EQ(logger.calls[i].bar, QStringLiteral("t"));
        EXPECT_EQ(logger.calls[i].attr, QStringLiteral("index"));
        EXPECT_GT(logger.calls[i].value, last);
        last = logger.calls[i].value;
    }
    EXPECT_EQ(last, logger.calls.front().value);
    EXPECT_EQ(percent.load(), 100);
}

TEST_F(VideoHelperTest, ExistingOutputIsReplacedAndMissingOptionalFilesAreSkipped) {
    QFile stale(path("replaced.mp4"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old bytes");
    stale.close();
    VideoOptions options;
    options.watermark_filepath = path("no-mark.png");
    options.header_filepath = path("no-intro.mp4");
    options.tailer_filepath = QString();
    const video::MediaInfo out = video::probe_media(run("red.mp4", options, "replaced.mp4"));
    EXPECT_EQ(out.width, 160);
    expect_rgb(frame_at(path("replaced.mp4"), 0.0).at(2, 2), {255, 0, 0}, 10, "no watermark");
}

}  // namespace
