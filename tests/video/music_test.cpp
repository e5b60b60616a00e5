/*
 * Runs whole encode jobs with background music against a local HTTP server and measures the sound
 * that comes out. A music record's URL leads to the server, the fetched file is kept in the music
 * folder under the record's id, and the job mixes it into the video. Loudness in chosen time
 * windows tells whether own sound, music or both are playing. The request counter and the folder
 * listing show when a fetch took place and what it left behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/error.h"
#include "media_fixture.h"
#include "store/db.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/loopback_server.h"
#include "video/music_file.h"
#include "video/video_helper.h"

using namespace video_test;
using video::VideoHelper;
using video::VideoOptions;

namespace {

// The own sound is a 0.2 sine, the music a 0.5 sine mixed at 0.3: a plain sum of two tones of peak a and b
// has a root mean square of sqrt((a^2 + b^2) / 2).
const double kOwnOnly = 0.2 / std::sqrt(2.0);
// 0.5 * 0.3 = 0.15 is the peak of the mixed music. The three levels come to about 0.141, 0.106 and
// 0.177, so neighbours lie some 0.035 apart and the tolerance of 0.015 used below cannot confuse
// them.
const double kMusicOnly = 0.15 / std::sqrt(2.0);
const double kBoth = std::sqrt((0.2 * 0.2 + 0.15 * 0.15) / 2);

// The source clips are shared by the whole suite because encoding them is slow, while the server,
// request counter and app folder are members and so are built anew for each test.
class MusicTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = std::make_unique<QTemporaryDir>();
        make_clip(media("voiced.mp4"), QStringLiteral("color=c=gray:s=160x120:r=25"), 3, tone(440, 0.2));
        make_clip(media("mute.mp4"), QStringLiteral("color=c=gray:s=160x120:r=25"), 3);
        for (const auto& [name, seconds] : {std::pair{"short.mp3", 1.5}, std::pair{"long.mp3", 10.0}}) {
            make_music(media(name), tone(1000, 0.5), seconds);
        }
    }
    // The directory is released here, not at static destruction, so the media is removed as soon
    // as the suite ends.
    static void TearDownTestSuite() { media_.reset(); }
    static QString media(const QString& name) { return media_->filePath(name); }

    void SetUp() override {
        // The settings must be in place before the music folder can be looked up in them.
        store::work_ready();
        music_dir_ = store::setting_common_select().at(QStringLiteral("music_filepath"));
        server_.server().Get(
            R"(/music/(\w+)\.mp3)", [this](const httplib::Request& request, httplib::Response& reply) {
                // Counted before the delay and before the file is looked up, so requests that end
                // in 404 count too. The handler runs on a server thread, hence the atomic counter.
                ++requests_;
                // Long enough for two jobs to meet inside the fetch.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const QByteArray body =
                    test_support::read_bytes(media(QString::fromStdString(request.matches[1]) + ".mp3"));
                // A name with no file behind it gets a 404 with an HTML body, which must not end
                // up stored as music.
                if (body.isEmpty()) {
                    reply.status = 404;
                    reply.set_content("<html>not found</html>", "text/html");
                } else {
                    reply.set_content(body.toStdString(), "audio/mpeg");
                }
            });
        server_.start();
    }

    // The id, not the file name, decides the name in the music folder: record 1 pointing at
    // short.mp3 is stored as 1.mp3.
    void add_music(qint64 id, const QString& file) {
        MusicRecord record;
        record.music_id = id;
        record.music_name = file;
        record.music_path = server_.base() + "/music/" + file;
        store::db_music_update({record});
    }

    // Every call writes the same out.mp4, so results must be read before the next run. Errors from
    // the job pass through to the caller.
    QString run(const QString& source, qint64 music_id) {
        VideoOptions options;
        options.music_id = music_id;
        RecordingLogger logger;
        const QString out = app_.file("out.mp4");
        VideoHelper(media(source)).start(options, out, logger);
        return out;
    }

    static std::unique_ptr<QTemporaryDir> media_;
    test_support::TestAppDir app_;
    test_support::LoopbackServer server_;
    std::atomic<int> requests_{0};
    QString music_dir_;
};

std::unique_ptr<QTemporaryDir> MusicTest::media_;

TEST_F(MusicTest, MusicIsCutToTheVideoAndMixedUnderItsSoundAsAPlainSum) {
    add_music(1, "short.mp3");
    add_music(2, "long.mp3");
    struct Case {
        qint64 music_id;
        double late_rms;  // after the short music has ended
    };
    for (const Case& c : {Case{1, kOwnOnly}, Case{2, kBoth}}) {
        SCOPED_TRACE(c.music_id);
        const QString out = run("voiced.mp4", c.music_id);
        EXPECT_NEAR(video::probe_media(out).duration, 3.0, 0.1);
        const std::vector<float> sound = samples_of(out);
        EXPECT_NEAR(double(sound.size()) / kSampleRate, 3.0, 0.1);
        EXPECT_NEAR(rms(sound, 0.2, 1.2), kBoth, 0.015);
        EXPECT_NEAR(rms(sound, 1.8, 2.8), c.late_rms, 0.015);
    }
    EXPECT_TRUE(QFileInfo(music_dir_ + "/1.mp3").isFile());
}

// The sound track must still last 3 s although the music stops at 1.5 s, so the rest is filled
// with silence.
TEST_F(MusicTest, VideoWithoutSoundTakesTheMusicAlone) {
    add_music(1, "short.mp3");
    const std::vector<float> sound = samples_of(run("mute.mp4", 1));
    EXPECT_NEAR(double(sound.size()) / kSampleRate, 3.0, 0.1);
    EXPECT_NEAR(rms(sound, 0.2, 1.2), kMusicOnly, 0.015);
    EXPECT_LT(rms(sound, 1.8, 2.8), 0.005);
}

TEST_F(MusicTest, JobsNeedingTheSameMusicFetchItOnceAndNeverSeeItHalfWritten) {
    add_music(2, "long.mp3");
    VideoHelper first(media("mute.mp4"));
    VideoHelper second(media("mute.mp4"));
    // Id 0 and no id both mean no music: nothing is fetched and the path stays empty.
    EXPECT_FALSE(first.download_music(0));
    EXPECT_FALSE(first.download_music(std::nullopt));
    EXPECT_TRUE(first.bgm_filepath().isEmpty());

    std::atomic<int> ready{0};
    // Each thread waits until the other has arrived, so both ask for the file while the first
    // fetch is still held up by the server's delay. An exception leaving either thread would end
    // the whole test program.
    auto fetch = [&ready](VideoHelper& helper) {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        helper.download_music(2);
    };
    std::thread a(fetch, std::ref(first));
    std::thread b(fetch, std::ref(second));
    a.join();
    b.join();

    EXPECT_EQ(requests_.load(), 1);
    EXPECT_EQ(first.bgm_filepath(), music_dir_ + "/2.mp3");
    EXPECT_EQ(second.bgm_filepath(), first.bgm_filepath());
    // Equal bytes rule out a partial file, and the listing shows that no temporary file stays
    // behind.
    EXPECT_EQ(test_support::read_bytes(first.bgm_filepath()), test_support::read_bytes(media("long.mp3")));
    EXPECT_EQ(QDir(music_dir_).entryList(QDir::Files), QStringList{"2.mp3"});
}

TEST_F(MusicTest, ACachedMusicFileIsUsedOnlyWhenItHoldsSound) {
    add_music(1, "short.mp3");
    struct Case {
        const char* name;
        QByteArray cached;
        int fetches;
    };
    const Case cases[] = {
        {"damaged", QByteArray(5000, '\x5a'), 1},
        {"empty", QByteArray(), 1},
        {"good", test_support::read_bytes(media("short.mp3")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the count starts again for each.
        requests_ = 0;
        QFile cached(music_dir_ + "/1.mp3");
        ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
        cached.write(c.cached);
        // Closing flushes the bytes to disk before the job reads the file.
        cached.close();
        const std::vector<float> sound = samples_of(run("voiced.mp4", 1));
        EXPECT_NEAR(rms(sound, 0.2, 1.2), kBoth, 0.015);
        EXPECT_EQ(requests_.load(), c.fetches);
        EXPECT_EQ(test_support::read_bytes(music_dir_ + "/1.mp3"),
                  test_support::read_bytes(media("short.mp3")));
        EXPECT_EQ(QDir(music_dir_).entryList(QDir::Files), QStringList{"1.mp3"});
    }
}

// Id 99 has no record and fails without a request; id 3 has one, but its URL answers 404. The
// single request counted at the end therefore belongs to id 3, and it also shows that a failed
// fetch is not repeated.
TEST_F(MusicTest, MissingRecordOrFailedFetchFailsTheJobAndStoresNothing) {
    add_music(3, "gone.mp3");
    for (qint64 id : {qint64(99), qint64(3)}) {
        SCOPED_TRACE(id);
        QFile::remove(app_.file("out.mp4"));
        EXPECT_THROW(run("voiced.mp4", id), core::Error);
        EXPECT_FALSE(QFileInfo::exists(app_.file("out.mp4")));
    }
    EXPECT_EQ(requests_.load(), 1);
    EXPECT_TRUE(QDir(music_dir_).entryList(QDir::Files).isEmpty());
}

}  // namespace
