/*
 * Provokes failures in video jobs and checks both the error text and what is left on disk. The
 * fixture makes its good and broken media once, then gives each test its own output folder holding
 * an earlier result; failure_of() runs a job over that result and returns the error, and
 * expect_folder_untouched() compares the folder with its starting state. The last test works a
 * level higher: it puts a script in place of the child program, runs a batch of two through the
 * service and expects one row to fail and the other to finish.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/error.h"
#include "core/sibling_program.h"
#include "core/worker_pool.h"
#include "media_fixture.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "video/processing_service.h"
#include "video/video_helper.h"

using namespace video_test;
using video::VideoHelper;
using video::VideoOptions;

namespace {

// A failed ASSERT_TRUE leaves only this helper, not the test that called it. The owner's execute
// bit is what allows the script to be started as a program.
void write_script(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// While it lives, the programs started beside this one are those in `dir`; the pool made after it has
// ended its jobs by the time the build's programs are back.
struct SiblingsIn {
    // The setting outlives this object, so the destructor has to set it again. It does not
    // remember the earlier folder but names the build's, the same one that main() sets before the
    // tests run.
    explicit SiblingsIn(const QString& dir) { locations::set_sibling_dir_for_tests(dir); }
    ~SiblingsIn() { locations::set_sibling_dir_for_tests(QStringLiteral(ZADEVIV_BINARY_DIR)); }
};

// A run that goes wrong leaves the folder as it found it: an earlier result byte for byte, nothing new.
class ChainFailureTest : public ::testing::Test {
  protected:
    // Encoding is slow, so the media are made once for the suite. The tests only read them; a test
    // that changed one would affect those that run after it.
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        // The index at the front, as players and downloads like it: a cut-off copy still opens at full
        // length.
        ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=s=320x240:r=25"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), tone(440, 0.2), QStringLiteral("-t"), QStringLiteral("8"),
                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"),
                QStringLiteral("aac"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                media("whole.mp4")});
        const QByteArray whole = test_support::read_bytes(media("whole.mp4"));
        // The first half keeps the complete index, which still announces all 8 s, while the frames
        // of the later part are gone. With the index at the end, the cut would remove it and the
        // file would not open at all.
        write(media("cut.mp4"), whole.left(whole.size() / 2));
        QByteArray damaged = whole;
        // Overwrites 3000 bytes from the middle on and keeps the file's size, so the index still
        // fits and only decoding can notice. The values follow from the position, so the damage is
        // the same pattern for the same file.
        for (qsizetype i = whole.size() / 2; i < whole.size() / 2 + 3000; ++i)
            damaged[i] = char(i * 7919 % 251);
        write(media("damaged.mp4"), damaged);
        // One repeated byte cannot form the run of set bits that begins an MPEG audio frame, so
        // there is nothing to decode despite the file's name.
        write(media("noise.mp3"), QByteArray(20000, '\x5a'));
        make_picture(media("mark.png"), QStringLiteral("color=c=red:s=32x32"));
        make_music(media("music.mp3"), tone(220, 0.2), 8);
        // Long enough to be caught while encoding.
        ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=s=640x360:r=25"), QStringLiteral("-t"), QStringLiteral("30"),
                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                QStringLiteral("ultrafast"), media("long.mp4")});
    }
    static void TearDownTestSuite() { media_.reset(); }
    static QString media(const QString& name) { return media_->filePath(name); }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The job is given the path of a file that already exists, so a run that writes straight to
    // its target or deletes it first would be caught.
    void SetUp() override {
        out_ = out_dir_.filePath(QStringLiteral("out.mp4"));
        write(out_, "an earlier good result");
    }

    // The job's error message; fails the test when the job succeeds.
    std::string failure_of(const QString& source, const VideoOptions& options, const QString& music = {},
                           video::ProgressLogger* logger = nullptr,
                           video::ChainEngine engine = video::kDefaultChainEngine) {
        // Receives the progress when the caller passes no logger of its own. Both file names are
        // looked up in the shared media folder; an empty music name means that no music is set.
        RecordingLogger recording;
        try {
            VideoHelper helper(media(source));
            helper.use_engine(engine);
            if (!music.isEmpty()) helper.use_music_file(media(music));
            helper.start(options, out_, logger ? *logger : recording);
        } catch (const core::Error& error) {
            // Only core::Error counts as an orderly failure. Another exception type passes
            // through, and GoogleTest reports it as a failure of the test.
            return error.what();
        }
        ADD_FAILURE() << "the job succeeded";
        return {};
    }

    // The first check catches a changed or missing result, the second a partial or temporary file
    // left beside it.
    void expect_folder_untouched() {
        EXPECT_EQ(test_support::read_bytes(out_), QByteArray("an earlier good result"));
        EXPECT_EQ(QDir(out_dir_.path()).entryList(QDir::Files), QStringList{"out.mp4"});
    }

    static std::unique_ptr<QTemporaryDir> media_;
    QTemporaryDir out_dir_;
    QString out_;
};

std::unique_ptr<QTemporaryDir> ChainFailureTest::media_;

TEST_F(ChainFailureTest, ACutOffSourceFailsNamingTheSourceAndBothFrameCounts) {
    // The expected count comes from the whole clip: 8 s at 25 frames a second make 200. The number
    // actually converted depends on where the cut falls, so the test looks only for the words
    // before it.
    const std::string message = failure_of("cut.mp4", {});
    EXPECT_NE(message.find(media("cut.mp4").toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("应有 200 帧"), std::string::npos) << message;
    EXPECT_NE(message.find("只转出"), std::string::npos) << message;
    expect_folder_untouched();
}

TEST_F(ChainFailureTest, ASourceWithUndecodablePartsFailsNamingIt) {
    const std::string message = failure_of("damaged.mp4", {});
    EXPECT_NE(message.find("视频解码出错：" + media("damaged.mp4").toStdString()), std::string::npos)
        << message;
    expect_folder_untouched();
}

// Both engines number the files in the plan's order, so a complaint about the last input names the outro.
TEST_F(ChainFailureTest, AnOutroWithUndecodablePartsBehindEveryOtherInputIsNamedOnEitherEngine) {
    // The damaged file is the outro alone; source, intro, watermark and music are intact. An
    // engine that numbered its inputs differently would blame one of those.
    VideoOptions options;
    options.header_filepath = media("whole.mp4");
    options.watermark_filepath = media("mark.png");
    options.tailer_filepath = media("damaged.mp4");
    for (const video::ChainEngine engine : {video::ChainEngine::graph, video::ChainEngine::inprocess}) {
        SCOPED_TRACE(engine == video::ChainEngine::graph ? "graph" : "inprocess");
        const std::string message = failure_of("whole.mp4", options, "music.mp3", nullptr, engine);
        EXPECT_NE(message.find("视频解码出错：" + media("damaged.mp4").toStdString()), std::string::npos)
            << message;
        expect_folder_untouched();
    }
}

TEST_F(ChainFailureTest, AnUnreadableMusicFailsOnEitherEngineAndLeavesNothingNew) {
    // The engines word this failure differently: the graph reports the exit code of ffmpeg, the
    // in-process one names the music file. Hence two separate checks instead of a loop.
    const std::string graph = failure_of("whole.mp4", {}, "noise.mp3", nullptr, video::ChainEngine::graph);
    EXPECT_NE(graph.find("ffmpeg failed (exit code"), std::string::npos) << graph;
    expect_folder_untouched();
    const std::string own = failure_of("whole.mp4", {}, "noise.mp3", nullptr, video::ChainEngine::inprocess);
    EXPECT_NE(own.find(media("noise.mp3").toStdString() + ": "), std::string::npos) << own;
    expect_folder_untouched();
}

// The graph engine's encoder is a child process, which can be killed.
TEST_F(ChainFailureTest, AKilledEncoderIsNamedWithItsSignal) {
    // Kills our own ffmpeg child, found by its parent, at its first progress report.
    struct Killer : RecordingLogger {
        void bars_callback(const QString& bar, const QString& attr, double value, double old) override {
            RecordingLogger::bars_callback(bar, attr, value, old);
            // Reports other than "index" are passed over. The flag is set only when kill()
            // succeeds, so a report that finds no child yet leaves the next one to try again.
            if (attr != QLatin1String("index") || killed) return;
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.open(QIODevice::ReadOnly)) continue;
                const QByteArray fields = stat.readAll();
                // The program name stands in parentheses and may itself contain spaces or a
                // parenthesis, so splitting starts after the last one. From "4242 (ffmpeg) R 4200
                // ..." this leaves "R", "4200" and so on, and item 1 is the parent's id.
                const QList<QByteArray> after_name = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
                // Comparing the parent's id spares an ffmpeg that some other process on the
                // machine has started.
                if (fields.contains("(ffmpeg)") && after_name.value(1).toLongLong() == ::getpid())
                    killed = ::kill(pid.toInt(), SIGKILL) == 0;
            }
        }
        bool killed = false;
    } killer;
    const std::string message = failure_of("long.mp4", {}, {}, &killer, video::ChainEngine::graph);
    // Without this check, a kill that never happened would show up only as a puzzling mismatch in
    // the message.
    EXPECT_TRUE(killer.killed);
    EXPECT_NE(message.find("killed by signal SIGKILL"), std::string::npos) << message;
    expect_folder_untouched();
}

// The libav chain runs in a child per job: a crash there fails that job with one line and the batch goes on.
TEST(ChainChildCrashTest, ACrashedChildFailsOnlyItsRowWithOneLineAndLeavesNoOutput) {
    const test_support::TestAppDir app;
    store::work_ready();
    QTemporaryDir programs;
    // The first chain child dies of a segmentation fault; the next ones are the real program.
    const QString script = programs.filePath(QStringLiteral("zadeviv-process"));
    // mkdir succeeds for exactly one process, even when two start together, so the folder marks
    // who crashes. The others find it present and exec the real program, which keeps the process
    // id and arguments, so the parent sees that program's own output and exit status. The ulimit
    // keeps the deliberate crash from writing a core file.
    write_script(script,
                 QStringLiteral("#!/bin/sh\nulimit -c 0\nif mkdir '%1' 2>/dev/null; then kill -SEGV $$; fi\n"
                                "exec '%2' \"$@\"\n")
                     .arg(programs.filePath(QStringLiteral("crashed")),
                          QStringLiteral(ZADEVIV_BINARY_DIR "/zadeviv-process")));
    const SiblingsIn siblings(programs.path());
    core::WorkerPool pool;
    video::ProcessingService service(pool);
    QStringList sources;
    for (const char* name : {"first", "second"})
        sources << make_clip(service.temp_dir() + "/" + name + ".mp4",
                             QStringLiteral("testsrc2=s=64x48:r=10"), 1);
    service.import_files(sources);
    test_support::CapturedOutput console;
    service.start_batch({0, 1}, {});
    ASSERT_TRUE(pool.wait_for_done(60000));

    QStringList failed;
    QStringList done;
    // Either row may reach the mkdir first, so the test cannot say in advance which one fails. It
    // sorts the titles by outcome and builds the later expectations from them.
    for (int row : {0, 1}) {
        const video::ProcessingRecord& record = service.rows().record(row);
        (record.progress->state == video::RunState::failed ? failed : done) << record.title;
    }
    // These two are ASSERTs because failed[0] and done[0] are read below and need an element
    // there.
    ASSERT_EQ(failed.size(), 1) << done.join(' ').toStdString();
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(console.messages().contains(
        QStringLiteral("转码视频“%1”失败：zadeviv-process failed (killed by signal SIGSEGV)").arg(failed[0])))
        << console.text().toStdString();
    // The surviving row's file must be the only one, so a partial output of the crashed row would
    // fail this.
    EXPECT_EQ(QDir(service.output_dir()).entryList(QDir::Files), QStringList{done[0] + ".mp4"});
}

}  // namespace
