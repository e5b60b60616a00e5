#include <gtest/gtest.h>
#include <unistd.h>

#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <thread>

#include "hls_fixture.h"
#include "media_tools.h"
#include "support/app_dir.h"
#include "support/qt_print.h"

namespace {

using gather_tests::frame_hashes;
using gather_tests::HlsTest;

// ffmpeg reads five seconds of a stream before it opens its output: the holds come after that.
constexpr int kSegments = 8;

class HlsRemuxTest : public HlsTest {
  protected:
    void SetUp() override {
        HlsTest::SetUp();
        ASSERT_TRUE(gather_tests::make_hls(site_dir(), kSegments));
    }

    // Holds the request of the path until ffmpeg has opened the MP4 of the title, which it can only do while
    // the download still runs if it reads the segments as they arrive; says afterwards whether it had.
    void hold_until_remuxing(const std::string& path, const QString& title) {
        const QString part = saved(title + QLatin1Char('/') + title + QStringLiteral(".mp4.part"));
        site.hold(path, [this, part] {
            // A cap so that a remux that never starts fails the test instead of hanging it.
            for (int i = 0; i < 400 && !QFileInfo::exists(part); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            remuxing_ = remuxing_ || QFileInfo::exists(part);
        });
    }
    bool remuxing() const { return remuxing_; }

    // The site's segments joined in playlist order, decoded.
    QStringList reference_frames() {
        QByteArray joined;
        for (int i = 0; i < kSegments; ++i)
            joined += test_support::read_bytes(site_dir() + QStringLiteral("/seg%1.ts").arg(i));
        const QString path = root.filePath(QStringLiteral("joined.ts"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(joined);
        file.close();
        return frame_hashes(path);
    }

  private:
    std::atomic<bool> remuxing_{false};
};

// The programs this process started that are still there, zombies included.
QStringList child_programs() {
    QStringList names;
    const QString me = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold blanks, so fields count from its closing bracket.
        const QString text = QString::fromLatin1(stat.readAll());
        const qsizetype open = text.indexOf(QLatin1Char('('));
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        const QStringList rest = text.mid(close + 2).split(QLatin1Char(' '));
        if (open >= 0 && rest.size() > 1 && rest[1] == me) names << text.mid(open + 1, close - open - 1);
    }
    return names;
}

TEST_F(HlsRemuxTest, SegmentsThatArriveOutOfOrderAreRemuxedInPlaylistOrderWhileTheRestDownloads) {
    const QStringList reference = reference_frames();
    ASSERT_EQ(reference.size(), 25 * kSegments);
    // The first two arrive after the five behind them, and the last only once the remux has begun.
    for (const char* early : {"/seg0.ts", "/seg1.ts"})
        site.hold(early, [] { std::this_thread::sleep_for(std::chrono::milliseconds(800)); });
    hold_until_remuxing("/seg7.ts", QStringLiteral("order"));
    QStringList messages;
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("order"), &messages), "");
    EXPECT_TRUE(remuxing());
    EXPECT_EQ(frame_hashes(saved(QStringLiteral("order.mp4"))), reference);
    // The join is still told after the last download, and its end before the success.
    const QStringList told = messages.filter(QRegularExpression(QStringLiteral("正在下载|合并|成功")));
    ASSERT_GE(told.size(), 3);
    EXPECT_EQ(told.mid(told.size() - 3, 2),
              (QStringList{QStringLiteral("开始合并ts片段视频"), QStringLiteral("ts片段视频合并完成！")}));
    EXPECT_TRUE(told.last().startsWith(QStringLiteral("视频下载成功 ")));
}

TEST_F(HlsRemuxTest, ASegmentFailingMidwayStopsTheRemuxAndLeavesNoVideo) {
    options.retries = 0;
    site.fail("/seg7.ts", 1000);
    hold_until_remuxing("/seg7.ts", QStringLiteral("cut"));
    QStringList messages;
    const std::string error = download(QStringLiteral("/index.m3u8"), QStringLiteral("cut"), &messages);
    EXPECT_TRUE(remuxing());
    EXPECT_NE(error.find("HTTP 503"), std::string::npos) << error;
    EXPECT_EQ(messages.filter(QStringLiteral("失败")),
              QStringList{QStringLiteral("视频下载失败：") + url(QStringLiteral("/index.m3u8")) +
                          QStringLiteral("：HTTP 503 from ") + url(QStringLiteral("/seg7.ts"))});
    for (const char* left : {"cut.mp4", "cut/cut.mp4", "cut/cut.mp4.part", "cut/cut.joined.ts"})
        EXPECT_FALSE(QFileInfo::exists(saved(QString::fromLatin1(left)))) << left;
    EXPECT_FALSE(child_programs().contains(QStringLiteral("ffmpeg")))
        << child_programs().join(' ').toStdString();
    // What did arrive stays for the next run.
    EXPECT_TRUE(QFileInfo::exists(saved(QStringLiteral("cut/0.ts"))));
}

}  // namespace
