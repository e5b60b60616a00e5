/*
 * Runs the built zadeviv-process program as a child and judges it from outside, by exit code,
 * output text and the files it leaves. The plain command line goes through processor(), the
 * --run-chain mode through chain_mode(), which sends a JSON request on standard input; both give
 * back an Outcome. The clip, mark and music are made once for the suite, so a case that changed an
 * input would spoil those after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "core/process_runner.h"
#include "media_fixture.h"
#include "support/app_dir.h"
#include "video/chain_request.h"

using namespace video_test;

namespace {

// The -1 stands until a child has ended, so a run that never started cannot pass for exit code 0.
struct Outcome {
    int exit_code = -1;
    QString out;
    QString err;
};

// Blocks until the program ends. The callbacks write into run by reference, which holds because
// the runner is a temporary, gone before run is returned. Each line gets its newline back so that
// the text can be searched as a whole.
Outcome processor(const QStringList& arguments) {
    Outcome run;
    core::ProcessSpec spec;
    spec.program = QStringLiteral(ZADEVIV_BINARY_DIR "/zadeviv-process");
    spec.arguments = arguments;
    spec.on_stdout_line = [&run](const QString& line) { run.out += line + '\n'; };
    spec.on_stderr_line = [&run](const QString& line) { run.err += line + '\n'; };
    const core::ProcessResult result = core::ProcessRunner(std::move(spec)).run();
    // A death by signal becomes a negative number, for example -9 for SIGKILL, which equals none
    // of the exit codes expected here.
    run.exit_code = result.signal ? -result.signal : result.exit_code;
    return run;
}

// The directory is static because gtest builds a new fixture object for each case. Files written
// by one case are still there for the next, so new names must not clash.
class ZadevivProcessTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        make_clip(
            path("left_white.mp4"),
            QStringLiteral("color=c=black:s=160x120:r=25,drawbox=x=0:y=0:w=40:h=120:color=white:t=fill"), 4,
            tone(440, 0.2));
        // 20 x 10: the left half opaque red, the right half fully transparent.
        make_picture(
            path("mark.png"),
            QStringLiteral("color=c=red:s=20x10,format=rgba,geq=r=255:g=0:b=0:a='if(lt(X,10),255,0)'"));
        // Ten seconds, longer than the clip, so the mixing case also shows that the music does not
        // stretch the output.
        make_music(path("music.mp3"), tone(1000, 0.5), 10);
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static QString path(const QString& name) { return dir_->filePath(name); }

    static std::unique_ptr<QTemporaryDir> dir_;
};

std::unique_ptr<QTemporaryDir> ZadevivProcessTest::dir_;

TEST_F(ZadevivProcessTest, MakesACopyWithTheAskedEdits) {
    const QString out = path("edited.mp4");
    const Outcome run = processor({path("left_white.mp4"), out, "--remove-start", "1", "--speed", "1.2",
                                   "--mirror", "--watermark", path("mark.png"), "--wm-pos", "右上", "--grey",
                                   "--music", path("music.mp3"), "--music-volume", "0.6"});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("100%"))) << run.err.toStdString();

    const video::MediaInfo info = video::probe_media(out);
    // (4 - 1) / 1.2 = 2.5 seconds: the cut is counted in source time, before the speed change.
    EXPECT_NEAR(info.duration, 2.5, 0.1);
    const Frame frame = frame_at(out, 0.7);
    // Mirrored: the white band is on the right, under the mark, which turned grey with the picture.
    EXPECT_NEAR(frame.at(145, 5).r, 85, 25);
    // The 20-wide mark spans x 140 to 159 and its opaque half ends at 149, so 145 hits the red:
    // (255 + 0 + 0) / 3 = 85.
    EXPECT_NEAR(frame.at(145, 5).g, 85, 25);
    // Row 60 lies below the 10-high mark, so the mirrored band, x 120 to 159, shows plain white.
    EXPECT_NEAR(frame.at(155, 60).g, 255, 10);
    EXPECT_NEAR(frame.at(10, 60).g, 0, 10);
    // Own sound 0.2 under music 0.5 at 0.6 of its volume.
    const std::vector<float> sound = samples_of(out);
    EXPECT_NEAR(double(sound.size()) / kSampleRate, 2.5, 0.1);
    // Tones of different pitch add by power: amplitudes 0.2 and 0.5 * 0.6 = 0.3 give about 0.255.
    // The clip's own sound alone would give about 0.141.
    EXPECT_NEAR(rms(sound, 0.2, 1.2), std::sqrt((0.2 * 0.2 + 0.3 * 0.3) / 2), 0.02);
}

TEST_F(ZadevivProcessTest, PrintsTheCommandWithoutRunningIt) {
    const Outcome run = processor({path("left_white.mp4"), path("printed.mp4"), "--grey", "--print-command"});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("ffmpeg "))) << run.out.toStdString();
    // The filter shows that --grey reached the printed command.
    EXPECT_TRUE(run.out.contains(QStringLiteral("colorchannelmixer"))) << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("printed.mp4")));
}

// Exit code 2 marks arguments turned down, 1 a job that could not be done: a missing source, or a
// cut of 3 + 2 seconds from a 4-second clip.
TEST_F(ZadevivProcessTest, RefusesWhatItCannotDoAndWritesNothing) {
    struct Case {
        QStringList arguments;
        int exit_code;
        QString said;
    };
    const QString source = path("left_white.mp4");
    // One output name serves every case, so a file left by one would fail the later ones too.
    const QString out = path("refused.mp4");
    const Case cases[] = {
        {{path("missing.mp4"), out}, 1, "missing.mp4"},
        {{source}, 2, "usage:"},
        {{source, out, "--wobble"}, 2, "wobble"},
        {{source, out, "--wm-pos", "middle"}, 2, "middle"},
        {{source, out, "--watermark", path("no-mark.png")}, 2, "no-mark.png"},
        // Outside the options dialog's ranges: an infinite speed once chained atempo filters without end.
        {{source, out, "--speed", "0"}, 2, "--speed"},
        {{source, out, "--speed", "inf"}, 2, "--speed"},
        {{source, out, "--speed", "nan"}, 2, "--speed"},
        {{source, out, "--speed", "-1"}, 2, "--speed"},
        {{source, out, "--speed", "1e308"}, 2, "--speed"},
        {{source, out, "--brightness", "5"}, 2, "--brightness"},
        {{source, out, "--music-volume", "2"}, 2, "--music-volume"},
        {{source, out, "--remove-end", "1000"}, 2, "--remove-end"},
        {{source, out, "--crop", "1,2,3"}, 2, "--crop"},
        {{source, out, "--crop", "0,0,2147483647,10"}, 2, "--crop"},
        {{source, out, "--remove-start", "3", "--remove-end", "2"}, 1, "leaves nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = processor(c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// Sameness goes by the file, not by its spelling: a detour through the parent directory, a
// symbolic link and a hard link all lead to the source. Intro, mark and music count as inputs as
// well.
TEST_F(ZadevivProcessTest, NeverWritesOverOneOfItsInputs) {
    const QString source = path("left_white.mp4");
    const QString intro = path("intro.mp4");
    QFile::copy(source, intro);
    const QString linked = path("linked.mp4");
    const QString hard = path("hard.mp4");
    QFile::link(source, linked);
    // A hard link is an equal second name for the same inode, so resolving paths alone would not
    // reveal it, unlike the symbolic link above.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(hard).constData()), 0);
    // Needed to spell the source a second way: up one level and down again into the same
    // directory.
    const QString parent = QFileInfo(source).dir().dirName();
    struct Case {
        QStringList arguments;
        QString overwritten;
    };
    const Case cases[] = {
        {{source, source}, source},
        {{source, path("../" + parent + "/left_white.mp4")}, source},
        {{source, linked}, source},
        {{source, hard}, source},
        {{source, intro, "--intro", intro}, intro},
        {{source, path("mark.png"), "--watermark", path("mark.png")}, path("mark.png")},
        {{source, path("music.mp3"), "--music", path("music.mp3")}, path("music.mp3")},
        {{source, source, "--print-command"}, source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Read anew for each case, as the file at stake changes.
        const QByteArray before = test_support::read_bytes(c.overwritten);
        const Outcome run = processor(c.arguments);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(run.err.contains(QStringLiteral("输出文件不能是输入文件"))) << run.err.toStdString();
        // Holds for --print-command too: the refusal comes before the command would be printed.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(test_support::read_bytes(c.overwritten), before);
    }
}

// The chain mode fed from a shell: the request on standard input, killed if it runs past the limit.
Outcome chain_mode(const video::ChainRequest& request) {
    QProcess child;
    child.start(QStringLiteral(ZADEVIV_BINARY_DIR "/zadeviv-process"), {QStringLiteral("--run-chain")});
    Outcome run;
    // Leaves exit code -1 and no output, which fails the caller's comparison.
    if (!child.waitForStarted(5000)) return run;
    child.write(video::chain_request_json(request));
    // Ends the child's standard input; a child that reads to end of file would otherwise wait on.
    child.closeWriteChannel();
    // These 30 seconds outlast the stall limit of 20 that the requests below carry.
    if (!child.waitForFinished(30000)) {
        child.kill();
        // Collects the killed child, so that the QProcess is not destroyed while it still runs.
        child.waitForFinished();
        return run;
    }
    // exitCode() has a meaning only after a normal exit, so a crash counts as -1.
    run.exit_code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    run.err = QString::fromUtf8(child.readAllStandardError());
    return run;
}

TEST_F(ZadevivProcessTest, TheChainModeChecksAHandWrittenRequestAsTheProgramDoesBeforeSending) {
    const QString source = path("left_white.mp4");
    const QString linked = path("chain-linked.mp4");
    QFile::link(source, linked);
    // Fills the request directly, with probed facts of the real clip, so that just the output or
    // the speed can be the reason for a refusal.
    const auto request_for = [&](const QString& output, double speed) {
        video::ChainRequest request;
        request.inputs.source = {source, video::probe_media(source)};
        request.inputs.options.speed = speed;
        request.output = output;
        request.stall_limit = std::chrono::seconds(20);
        return request;
    };
    struct Case {
        const char* name;
        video::ChainRequest request;
        int exit_code;
        QString said;
    };
    const Case cases[] = {
        {"output is the source", request_for(source, 1.0), 2, QStringLiteral("输出文件不能是输入文件")},
        {"output is a link to the source", request_for(linked, 1.0), 2,
         QStringLiteral("输出文件不能是输入文件")},
        {"a speed without bound", request_for(path("fast.mp4"), 1e308), 2, QStringLiteral("播放速度")},
        {"a speed of nothing", request_for(path("fast.mp4"), 0), 2, QStringLiteral("播放速度")},
        {"a request within the ranges", request_for(path("chained.mp4"), 1.1), 0, QString()},
    };
    const QByteArray before = test_support::read_bytes(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = chain_mode(c.request);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out.toStdString() << run.err.toStdString();
        // In this mode the message is expected on standard output, while the plain command line
        // reports on standard error.
        EXPECT_TRUE(run.out.contains(c.said)) << run.out.toStdString();
        EXPECT_EQ(test_support::read_bytes(source), before);
    }
    // Both refused speeds name this output, so one look after the loop covers them.
    EXPECT_FALSE(QFileInfo::exists(path("fast.mp4")));
    // 4 / 1.1 is about 3.64 seconds.
    EXPECT_NEAR(video::probe_media(path("chained.mp4")).duration, 4 / 1.1, 0.15);
}

}  // namespace
