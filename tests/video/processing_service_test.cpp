/*
 * Exercises the processing service in two areas: previewing music and starting a batch. A preview
 * runs through the worker pool, fetches the file when it is missing, and then reports its path by
 * signal or a failure on the console. Tests wait for those results before checking them. A batch
 * is checked against its own inputs before anything is queued or written into the rows.
 */
#include "video/processing_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "core/worker_pool.h"
#include "media_fixture.h"
#include "store/db.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"
#include "support/qt_helpers.h"
#include "video/option_error.h"

using namespace video_test;

namespace {

// Song 7 can be fetched from the local server. Song 8 points at a path with no handler, which the
// server answers with 404.
class MusicPreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        make_music(media_.filePath("song.mp3"), tone(660, 0.5), 1);
        server_.server().Get("/song.mp3", [this](const httplib::Request&, httplib::Response& reply) {
            ++requests_;
            reply.set_content(test_support::read_bytes(media_.filePath("song.mp3")).toStdString(),
                              "audio/mpeg");
        });
        server_.start();
        store::work_ready();
        store::db_music_update({{7, QStringLiteral("晨光"), {}, {}, server_.base() + "/song.mp3", 1},
                                {8, QStringLiteral("无处可寻"), {}, {}, server_.base() + "/gone.mp3", 1}});
        service_ = std::make_unique<video::ProcessingService>(pool_);
        QObject::connect(service_.get(), &video::ProcessingService::music_ready,
                         [this](const QString& path) { ready_ << path; });
    }

    test_support::TestAppDir app_;
    QTemporaryDir media_;
    test_support::LoopbackServer server_;
    std::atomic<int> requests_ = 0;
    // The pool is declared before the service that uses it. Members are destroyed in reverse
    // order, so the service goes first and never holds a reference to a dead pool.
    core::WorkerPool pool_;
    std::unique_ptr<video::ProcessingService> service_;
    QStringList ready_;
};

// The file is named after the music id, so song.mp3 arrives as 7.mp3. The console tells the start
// and the success of the download, with the title from the record.
TEST_F(MusicPreviewTest, FetchesAMissingFileOnceThenHandsItOverForPlaying) {
    const QString expected = store::setting_common_select().at(QStringLiteral("music_filepath")) + "/7.mp3";
    test_support::CapturedOutput console;
    service_->preview_music(7);
    ASSERT_TRUE(test_support::wait_until([&] { return ready_.size() == 1; }));
    EXPECT_EQ(ready_[0], expected);
    EXPECT_TRUE(QFileInfo(expected).isFile());
    EXPECT_EQ(console.messages(),
              QStringList({QStringLiteral("下载音乐：晨光"), QStringLiteral("下载成功：晨光")}));

    // The second preview must add a ready signal but neither a request nor a console message.
    service_->preview_music(7);
    ASSERT_TRUE(test_support::wait_until([&] { return ready_.size() == 2; }));
    EXPECT_EQ(requests_, 1) << "a file already there is played as it is";
    EXPECT_EQ(console.messages().size(), 2);
}

TEST_F(MusicPreviewTest, AFailedFetchIsToldAndNothingIsPlayed) {
    test_support::CapturedOutput console;
    // Waiting for the second message matters: the first only announces the download, the second
    // carries the failure.
    service_->preview_music(8);
    ASSERT_TRUE(test_support::wait_until([&] { return console.messages().size() == 2; }));
    EXPECT_EQ(console.messages()[0], QStringLiteral("下载音乐：无处可寻"));
    EXPECT_TRUE(console.messages()[1].startsWith(QStringLiteral("下载音乐“无处可寻”失败：")))
        << console.messages()[1].toStdString();
    // Id 0 stands for no music. There is no signal to wait for, so the pool is drained first and
    // pending events are delivered after that; otherwise a late ready signal could be missed by
    // the check.
    service_->preview_music(0);
    ASSERT_TRUE(pool_.wait_for_done(10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ready_.isEmpty());
}

// Row 1 is titled so that its output is clip.mp4. That file is in turn its source, its source
// spelled through a parent folder, and the outro. The second case shows that paths must be
// compared by the file they lead to, not by their text.
TEST(ProcessingBatchTest, RefusesARowThatWouldOverwriteOneOfItsInputs) {
    const test_support::TestAppDir app;
    store::work_ready();
    core::WorkerPool pool;
    video::ProcessingService service(pool);
    // Rows titled "clip" write to <output folder>/clip.mp4.
    const QString output =
        make_clip(service.output_dir() + "/clip.mp4", QStringLiteral("color=c=red:s=32x32"), 1);
    const QString elsewhere =
        make_clip(service.temp_dir() + "/source.mp4", QStringLiteral("color=c=blue:s=32x32"), 1);
    video::BatchOptions as_outro;
    as_outro.tailer_filepath = output;
    struct Case {
        QString file;
        video::BatchOptions values;
    };
    const Case cases[] = {
        {output, {}},
        {service.output_dir() + "/../trans/clip.mp4", {}},
        {elsewhere, as_outro},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Row 0 has no such conflict, so the test also shows that one bad row refuses the batch as
        // a whole.
        service.import_files({service.temp_dir() + "/first.mp4", c.file});
        service.rows().change(1,
                              [](video::ProcessingRecord& record) { record.title = QStringLiteral("clip"); });
        EXPECT_THROW(service.start_batch({0, 1}, c.values), video::OptionError);
        // Only the third case passes an outro, so there this check proves that validation comes
        // before the options are copied into the rows, including row 0, which precedes the bad
        // one.
        for (int row : {0, 1})
            EXPECT_TRUE(service.rows().record(row).options.tailer_filepath.isEmpty())
                << "a refused batch writes into no row";
    }
    EXPECT_EQ(pool.running_batches(), 0) << "a refused batch queues nothing";
}

}  // namespace
