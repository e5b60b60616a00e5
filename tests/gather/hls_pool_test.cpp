/*
 * Checks how the segments of one playlist are fetched: repeated tries, the stop after a segment
 * fails for good, resuming, and parallel requests whose results still join in order. The site's
 * request counts show what was asked for, and the saved files show what was kept. Most segments
 * are a few plain bytes, so a joined result can be compared exactly.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "hls_fixture.h"
#include "media_tools.h"
#include "support/app_dir.h"
#include "support/qt_print.h"

namespace {

class HlsPoolTest : public gather_tests::HlsTest {};
using gather_tests::playlist;
using gather_tests::probe_duration;

TEST_F(HlsPoolTest, SegmentThatFailsTwiceIsFetchedOnTheThirdTry) {
    ASSERT_TRUE(gather_tests::make_hls(site_dir(), 3));
    // Two failed answers and one good one make the three requests counted below.
    site.fail("/seg1.ts", 2);
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("retry")), "");
    EXPECT_EQ(site.count("/seg1.ts"), 3);
    EXPECT_EQ(test_support::read_bytes(saved(QStringLiteral("retry/1.ts"))),
              test_support::read_bytes(site_dir() + QStringLiteral("/seg1.ts")));
    EXPECT_NEAR(probe_duration(saved(QStringLiteral("retry.mp4"))), 3.0, 0.2);
}

TEST_F(HlsPoolTest, SegmentThatAlwaysFailsFailsTheDownloadAndTheRestStays) {
    for (int i = 0; i < 6; ++i)
        write(QStringLiteral("s%1.ts").arg(i), QByteArray(3, static_cast<char>('a' + i)));
    write(QStringLiteral("index.m3u8"), playlist({"s0.ts", "s1.ts", "s2.ts", "s3.ts", "s4.ts", "s5.ts"}));
    // With one fetch at a time s3 cannot start before s2 has failed for good. That makes the zero
    // count for s3 and the exact list of 0.ts and 1.ts predictable.
    options.parallel = 1;
    // The number only has to exceed the four tries of one run, so that s2 cannot recover within
    // it.
    site.fail("/s2.ts", 1000);
    EXPECT_NE(download(QStringLiteral("/index.m3u8"), QStringLiteral("broken")), "");
    // The first try and three more; nothing started after it.
    EXPECT_EQ(site.count("/s2.ts"), 4);
    EXPECT_EQ(site.count("/s3.ts"), 0);
    EXPECT_EQ(
        QDir(saved(QStringLiteral("broken"))).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name),
        (QStringList{QStringLiteral("0.ts"), QStringLiteral("1.ts")}));
    EXPECT_FALSE(QFileInfo::exists(saved(QStringLiteral("broken.mp4"))));

    // Once the server recovers the next run fetches only what is missing.
    site.fail("/s2.ts", 0);
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("broken")), "");
    // The counts run across both downloads: s0 was kept from the first run, and s5 was asked for
    // only in the second.
    EXPECT_EQ(site.count("/s0.ts"), 1);
    EXPECT_EQ(site.count("/s5.ts"), 1);
    EXPECT_EQ(test_support::read_bytes(saved(QStringLiteral("broken.mp4"))),
              QByteArray("aaabbbcccdddeeefff"));
}

TEST_F(HlsPoolTest, SegmentsAreFetchedTogetherAndJoinedInPlaylistOrder) {
    QStringList uris;
    QByteArray whole;
    for (int i = 0; i < 12; ++i) {
        // Gives "0000" to "0011", all different and equally long, so a swapped pair shows up in
        // the joined bytes.
        const QByteArray bytes = QByteArray::number(i).rightJustified(4, '0');
        write(QStringLiteral("s%1.ts").arg(i), bytes);
        whole += bytes;
        uris << QStringLiteral("s%1.ts").arg(i);
    }
    write(QStringLiteral("index.m3u8"), playlist(uris));
    // The delay keeps requests open long enough to overlap. With at most four at once, twelve
    // segments need three rounds, about 300 ms, which leaves time for a progress line at the 0.05
    // s interval.
    site.set_delay_ms(100);
    options.progress_interval = 0.05;
    QStringList messages;
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("order"), &messages), "");
    EXPECT_EQ(test_support::read_bytes(saved(QStringLiteral("order.mp4"))), whole);
    EXPECT_GE(site.max_in_flight(), 2);
    EXPECT_LE(site.max_in_flight(), 4);
    // Matches a line such as "下载进度：5/12 个片段，0.0 MB" and captures the 5. Other console lines are
    // skipped.
    const QRegularExpression progress(QStringLiteral("^下载进度：(\\d+)/12 个片段，\\d+\\.\\d MB$"));
    int lines = 0;
    for (const QString& message : messages) {
        const auto match = progress.match(message);
        if (!match.hasMatch()) continue;
        ++lines;
        EXPECT_LE(match.captured(1).toInt(), 12);
    }
    EXPECT_GE(lines, 1);
}

}  // namespace
