#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "media_fixture.h"
#include "support/app_dir.h"
#include "video/video_helper.h"

using namespace video_test;
using video::ChainEngine;
using video::VideoHelper;
using video::VideoOptions;

namespace {

// What the outputs of the two engines must share.
struct OutputFacts {
    qint64 frames = 0;
    double picture_seconds = 0;
    double sound_seconds = -1;  // -1 without sound
    int width = 0;
    int height = 0;
};

OutputFacts facts_of(const QString& path) {
    const QByteArray json =
        video::run_tool(QStringLiteral("ffprobe"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                         QStringLiteral("-of"), QStringLiteral("json"), path});
    // Kept in a variable: a range over a part of parse()'s temporary would outlive the temporary.
    const nlohmann::json probe = nlohmann::json::parse(json.toStdString());
    OutputFacts facts;
    for (const auto& stream : probe.at("streams")) {
        const double seconds = std::stod(stream.value("duration", std::string("0")));
        const std::string kind = stream.value("codec_type", std::string());
        if (kind == "video") {
            facts.frames = std::stoll(stream.value("nb_frames", std::string("0")));
            facts.picture_seconds = seconds;
            facts.width = stream.value("width", 0);
            facts.height = stream.value("height", 0);
        } else if (kind == "audio") {
            facts.sound_seconds = seconds;
        }
    }
    return facts;
}

// The mean SSIM of the luma over all frames, from ffmpeg's ssim filter.
double ssim_y(const QString& a, const QString& b) {
    const QByteArray lines = ffmpeg({QStringLiteral("-i"), a, QStringLiteral("-i"), b,
                                     QStringLiteral("-lavfi"), QStringLiteral("[0:v][1:v]ssim=stats_file=-"),
                                     QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    double sum = 0;
    int frames = 0;
    for (const QByteArray& line : lines.split('\n')) {
        const qsizetype at = line.indexOf(" Y:");
        if (at < 0) continue;
        sum += line.mid(at + 3, line.indexOf(' ', at + 3) - at - 3).toDouble();
        ++frames;
    }
    return frames ? sum / frames : 0;
}

// Runs every edit, and pairs of them, through both engines: the ffmpeg graph is the reference.
class EngineParityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        make_clip(media("moving.mp4"), QStringLiteral("testsrc2=s=160x120:r=15"), 2, tone(440, 0.2));
        make_clip(media("mute.mp4"), QStringLiteral("testsrc2=s=96x64:r=30000/1001"), 2);
        make_clip(media("intro.mp4"), QStringLiteral("testsrc=s=240x90:r=30"), 1);
        ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("smptebars=s=100x200:r=25"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("sine=f=880:r=48000"), QStringLiteral("-t"),
                QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-c:a"), QStringLiteral("aac"), media("outro.mp4")});
        make_picture(
            media("mark.png"),
            QStringLiteral("color=c=red:s=30x16,format=rgba,geq=r=255:g=40:b=0:a='if(lt(X,15),255,90)'"));
        make_music(media("music.mp3"), tone(1000, 0.5), 1.5);
    }
    static void TearDownTestSuite() { media_.reset(); }
    static QString media(const QString& name) { return media_->filePath(name); }

    // The command-line processor on a source: each run is a fresh process, as each ffmpeg run of the graph
    // is. x264 reads some memory it never wrote, so its choices, and the picture by a little, vary with what
    // an earlier run in the same process left there.
    QString process(const char* engine, const QString& source, QStringList options, const QString& name) {
        const QString out = out_dir_.filePath(name);
        static const QStringList file_options{"--watermark", "--music", "--intro", "--outro"};
        for (qsizetype i = 1; i < options.size(); ++i)
            if (file_options.contains(options[i - 1])) options[i] = media(options[i]);
        video::run_tool(
            QStringLiteral(ZADEVIV_BINARY_DIR "/zadeviv-process"),
            QStringList{media(source), out, QStringLiteral("--engine"), QString::fromLatin1(engine)} +
                options);
        return out;
    }

    // Both engines on one case: the same picture (SSIM of the luma), frames, lengths and size.
    void expect_same_output(const QStringList& options,
                            const QString& source = QStringLiteral("moving.mp4")) {
        const QString graph = process("graph", source, options, QStringLiteral("graph.mp4"));
        const QString own = process("inprocess", source, options, QStringLiteral("own.mp4"));
        const OutputFacts want = facts_of(graph);
        const OutputFacts got = facts_of(own);
        EXPECT_EQ(got.frames, want.frames);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        // Within one frame of the slower of the two sources.
        const double frame = 1.0 / 15;
        EXPECT_NEAR(got.picture_seconds, want.picture_seconds, frame);
        EXPECT_EQ(got.sound_seconds < 0, want.sound_seconds < 0);
        EXPECT_NEAR(got.sound_seconds, want.sound_seconds, frame);
        EXPECT_GE(ssim_y(graph, own), 0.99);
    }

    static std::unique_ptr<QTemporaryDir> media_;
    QTemporaryDir out_dir_;
};

std::unique_ptr<QTemporaryDir> EngineParityTest::media_;

// The edits alone, then together where they meet in one step of the chain; every edit is in one case at
// least.
TEST_F(EngineParityTest, EveryEditAndPairsOfEditsMatchTheGraph) {
    const QStringList crop{"--crop", "13,21,101,70"};
    const QStringList cut_head{"--remove-start", "1"};
    const QStringList cut_tail{"--remove-end", "1"};
    const QStringList mirror{"--mirror"};
    const QStringList mark{"--watermark", "mark.png", "--wm-pos", "right_bottom"};
    const QStringList brighter{"--brightness", "1.2"};
    const QStringList darker{"--brightness", "0.8"};
    const QStringList faster{"--speed", "1.2"};
    const QStringList slower{"--speed", "0.8"};
    const QStringList grey{"--grey"};
    const QStringList music{"--music", "music.mp3"};
    const QStringList intro_outro{"--intro", "intro.mp4", "--outro", "outro.mp4"};
    const std::vector<QStringList> cases = {
        {},
        crop,
        cut_tail,
        mark,
        brighter,
        slower,
        grey,
        intro_outro,
        crop + mirror + mark,
        cut_head + faster + music,
        slower + music,
        brighter + grey,
        grey + mark,
        darker + intro_outro,
        cut_tail + intro_outro,
    };
    for (const QStringList& options : cases) {
        SCOPED_TRACE(options.isEmpty() ? std::string("no edit") : options.join(' ').toStdString());
        expect_same_output(options);
    }
}

TEST_F(EngineParityTest, ASilentSourceWithAnOddSizeAndRateMatchesTheGraph) {
    expect_same_output({}, QStringLiteral("mute.mp4"));
    expect_same_output({"--speed", "0.8", "--music", "music.mp3"}, QStringLiteral("mute.mp4"));
}

// The row's bar and the terminal bar hear of every frame the encoder takes, up to the graph's total.
TEST_F(EngineParityTest, TheOwnEngineReportsEveryFrame) {
    RecordingLogger logger;
    VideoHelper helper(media("moving.mp4"));
    helper.use_engine(ChainEngine::inprocess);
    VideoOptions options;
    options.speed = 0.8;
    helper.start(options, out_dir_.filePath(QStringLiteral("bar.mp4")), logger);
    ASSERT_GE(logger.calls.size(), 2u);
    EXPECT_EQ(logger.calls.front().attr, QStringLiteral("total"));
    EXPECT_EQ(logger.calls.front().value, 38);  // 2 s at 15 frames a second, 0.8 times as fast
    for (size_t i = 1; i < logger.calls.size(); ++i) EXPECT_EQ(logger.calls[i].value, double(i));
    EXPECT_EQ(logger.calls.back().value, 38);
}

// A broken source fails with the same report on both engines and leaves the folder as it was.
TEST_F(EngineParityTest, ABrokenSourceFailsAlikeOnBothEngines) {
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=s=160x120:r=25"), QStringLiteral("-t"), QStringLiteral("4"),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-movflags"),
            QStringLiteral("+faststart"), media("whole.mp4")});
    const QByteArray whole = test_support::read_bytes(media("whole.mp4"));
    QByteArray damaged = whole;
    for (qsizetype i = whole.size() / 2; i < whole.size() / 2 + 2000; ++i) damaged[i] = char(i * 7919 % 251);
    for (const auto& [name, bytes] :
         {std::pair{"cut.mp4", whole.left(whole.size() / 2)}, std::pair{"damaged.mp4", damaged}}) {
        SCOPED_TRACE(name);
        QFile file(media(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        std::string reports[2];
        for (const ChainEngine engine : {ChainEngine::graph, ChainEngine::inprocess}) {
            const QString out = out_dir_.filePath(QStringLiteral("out.mp4"));
            QFile earlier(out);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier good result");
            earlier.close();
            RecordingLogger logger;
            VideoHelper helper(media(name));
            helper.use_engine(engine);
            try {
                helper.start({}, out, logger);
                ADD_FAILURE() << "the job succeeded";
            } catch (const core::Error& error) {
                // The report up to the decoder's own words, which name its address in memory.
                const std::string report = error.what();
                reports[engine == ChainEngine::graph ? 0 : 1] = report.substr(0, report.find('['));
            }
            EXPECT_EQ(test_support::read_bytes(out), QByteArray("an earlier good result"));
            EXPECT_EQ(QDir(out_dir_.path()).entryList(QDir::Files), QStringList{"out.mp4"});
        }
        EXPECT_FALSE(reports[0].empty());
        EXPECT_EQ(reports[1], reports[0]);
    }
}

}  // namespace
