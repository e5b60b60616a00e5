/*
 * Runs whole downloads from a local test site and checks what ends up in the save folder: which
 * segments are taken, how addresses resolve, which variant wins, and what a second run does. Many
 * segments are short texts and no video; their joined bytes are kept unchanged when the conversion
 * to MP4 fails, so results can be compared byte for byte. The two tests that check the playing
 * length use real segments made by ffmpeg.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "hls_fixture.h"
#include "media_tools.h"
#include "support/app_dir.h"
#include "support/qt_print.h"

namespace {

using gather_tests::HlsTest;
using gather_tests::playlist;
using gather_tests::probe_duration;

// Builds a query with the given number of keys: keys(3) is "k0=v&k1=v&k2=v".
QString keys(int count) {
    QStringList pairs;
    for (int i = 0; i < count; ++i) pairs << QStringLiteral("k%1=v").arg(i);
    return pairs.join(QLatin1Char('&'));
}

TEST_F(HlsTest, FewKeySegmentsAreDroppedWhereOthersCarryMany) {
    for (int i = 0; i < 4; ++i)
        write(QStringLiteral("s%1.ts").arg(i), QByteArray("segment") + QByteArray::number(i));
    // The segments carry 7, 3, 7 and 7 keys, the third reaching seven through a key with an empty
    // value. Only s1, with three, is dropped.
    write(QStringLiteral("index.m3u8"),
          playlist({QStringLiteral("s0.ts?") + keys(7), QStringLiteral("s1.ts?") + keys(3),
                    QStringLiteral("s2.ts?") + keys(6) + QStringLiteral("&empty="),
                    QStringLiteral("s3.ts?") + keys(7)}));
    QStringList messages;
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("mixed"), &messages), "");

    const QString work = save_dir() + QStringLiteral("/mixed");
    // Files are numbered by the segments that were kept, so s2 is saved as 1.ts and s3 as 2.ts,
    // without a gap for s1.
    EXPECT_EQ(QDir(work).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("0.ts"), QStringLiteral("1.ts"), QStringLiteral("2.ts")}));
    EXPECT_EQ(test_support::read_bytes(save_dir() + QStringLiteral("/mixed.mp4")),
              QByteArray("segment0segment2segment3"));
    // The decision is made from the address alone: the dropped segment is never requested.
    EXPECT_EQ(site.count("/s1.ts"), 0);
    // The dropped segment still showed its line, under the number the next one then took.
    EXPECT_EQ(messages.count(QStringLiteral("正在下载：") +
                             QDir::toNativeSeparators(work + QStringLiteral("/1.ts"))),
              2);
    // The made-up segments are no video: the joined bytes are kept as they are, and the console says so.
    EXPECT_EQ(
        messages.mid(messages.size() - 4),
        (QStringList{QStringLiteral("开始合并ts片段视频"),
                     QStringLiteral("转为MP4格式失败，保留合并的ts视频：") +
                         QDir::toNativeSeparators(work + QStringLiteral("/mixed.mp4")),
                     QStringLiteral("ts片段视频合并完成！"),
                     QStringLiteral("视频下载成功 ") + QDir::toNativeSeparators(save_dir() + "/mixed.mp4")}));
}

TEST_F(HlsTest, RelativeAddressesResolveAgainstThePlaylist) {
    write(QStringLiteral("v/seg/a.ts"), "a");
    write(QStringLiteral("abs/b.ts"), "b");
    write(QStringLiteral("other/c.ts"), "c");
    write(QStringLiteral("full/d.ts"), "d");
    // Seen from /v/index.m3u8 the four addresses lead to /v/seg/a.ts, /abs/b.ts, /other/c.ts and,
    // for the full address, /full/d.ts. Each file holds one letter, so "abcd" proves that every
    // address was resolved and the order was kept.
    write(QStringLiteral("v/index.m3u8"),
          playlist({QStringLiteral("seg/a.ts?x=1"), QStringLiteral("/abs/b.ts"),
                    QStringLiteral("../other/c.ts"), url(QStringLiteral("/full/d.ts"))}));
    ASSERT_EQ(download(QStringLiteral("/v/index.m3u8"), QStringLiteral("rel")), "");
    EXPECT_EQ(test_support::read_bytes(save_dir() + QStringLiteral("/rel.mp4")), QByteArray("abcd"));
}

TEST_F(HlsTest, PlainPlaylistGivesAPlayableVideoOfTheWholeLength) {
    ASSERT_TRUE(gather_tests::make_hls(site_dir(), 4));
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("plain")), "");
    EXPECT_EQ(
        QDir(save_dir() + QStringLiteral("/plain")).entryList({QStringLiteral("*.ts")}, QDir::Files).size(),
        4);
    // Four one-second segments should give about four seconds; the margin allows for a container
    // length that is not exactly the sum.
    EXPECT_NEAR(probe_duration(save_dir() + QStringLiteral("/plain.mp4")), 4.0, 0.2);
}

TEST_F(HlsTest, SecondRunFetchesNothingAndKeepsTheFirstResult) {
    // The segments hold "x", "y" and "z", which join to the "xyz" expected at the end.
    for (int i = 0; i < 3; ++i)
        write(QStringLiteral("s%1.ts").arg(i), QByteArray(1, static_cast<char>('x' + i)));
    write(QStringLiteral("index.m3u8"), playlist({"s0.ts", "s1.ts", "s2.ts"}));
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("twice")), "");
    const auto segment_requests = [this] {
        return site.count("/s0.ts") + site.count("/s1.ts") + site.count("/s2.ts");
    };
    // Fixes the starting count, so that the same 3 after the second run means no segment was
    // requested again.
    ASSERT_EQ(segment_requests(), 3);

    QStringList messages;
    // A repeated download under the same title returns an error and does not report success, while
    // the finished video keeps its content.
    EXPECT_NE(download(QStringLiteral("/index.m3u8"), QStringLiteral("twice"), &messages), "");
    EXPECT_EQ(segment_requests(), 3);
    EXPECT_FALSE(messages.join(QLatin1Char('\n')).contains(QStringLiteral("视频下载成功")));
    EXPECT_EQ(test_support::read_bytes(save_dir() + QStringLiteral("/twice.mp4")), QByteArray("xyz"));
}

TEST_F(HlsTest, MasterPlaylistTakesTheHighestBandwidth) {
    write(QStringLiteral("low/index.m3u8"), playlist({"l.ts"}));
    write(QStringLiteral("low/l.ts"), "low");
    write(QStringLiteral("high/index.m3u8"), playlist({"h.ts"}));
    write(QStringLiteral("high/h.ts"), "high");
    // The highest bandwidth stands in the middle, so taking the first or the last variant would
    // fail the test. The first entry has a comma inside its quoted CODECS value, which a plain
    // split at commas would tear apart.
    write(QStringLiteral("master.m3u8"),
          "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000,CODECS=\"avc1.4d401e,mp4a.40.2\"\nlow/index.m3u8\n"
          "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=1280x720\nhigh/index.m3u8\n"
          "#EXT-X-STREAM-INF:BANDWIDTH=500000\nlow/index.m3u8\n");
    ASSERT_EQ(download(QStringLiteral("/master.m3u8"), QStringLiteral("master")), "");
    EXPECT_EQ(test_support::read_bytes(save_dir() + QStringLiteral("/master.mp4")), QByteArray("high"));
    // The losing variant's playlist is not even requested.
    EXPECT_EQ(site.count("/low/index.m3u8"), 0);
}

TEST_F(HlsTest, SegmentCutOffMidTransferIsFetchedAgainOnTheNextRun) {
    ASSERT_TRUE(gather_tests::make_hls(site_dir(), 3));
    site.cut_once("/seg1.ts");
    // Without retries the cut segment ends this run; the next run picks up from there.
    options.retries = 0;
    EXPECT_NE(download(QStringLiteral("/index.m3u8"), QStringLiteral("cut")), "");
    // A segment that was cut off must not be left under its final name, or the next run would
    // count it as fetched.
    EXPECT_FALSE(QFileInfo::exists(save_dir() + QStringLiteral("/cut/1.ts")));
    EXPECT_FALSE(QFileInfo::exists(save_dir() + QStringLiteral("/cut.mp4")));

    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("cut")), "");
    // Over both runs seg0 is requested once and then reused, while seg1 is requested twice: the
    // cut answer and the whole one.
    EXPECT_EQ(site.count("/seg0.ts"), 1);
    EXPECT_EQ(site.count("/seg1.ts"), 2);
    EXPECT_EQ(test_support::read_bytes(save_dir() + QStringLiteral("/cut/1.ts")),
              test_support::read_bytes(site_dir() + QStringLiteral("/seg1.ts")));
    EXPECT_NEAR(probe_duration(save_dir() + QStringLiteral("/cut.mp4")), 3.0, 0.2);
}

TEST_F(HlsTest, HostileTitleKeepsTheWorkInsideTheDownloadFolder) {
    write(QStringLiteral("s.ts"), "s");
    write(QStringLiteral("index.m3u8"), playlist({"s.ts"}));
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("../../逃/出")), "");
    // The slashes became underscores, so the title is one name for both the work folder and the
    // video. QDir::Hidden is needed because names that begin with a dot are hidden on Unix and
    // would be missing from the list.
    EXPECT_EQ(QDir(save_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral(".._.._逃_出"), QStringLiteral(".._.._逃_出.mp4")}));
    // The level above the download folder still holds just the two folders of the fixture.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("download"), QStringLiteral("site")}));
}

TEST_F(HlsTest, NotAPlaylistIsAnError) {
    // Two different failures: a page that is served but does not start with #EXTM3U, and below it
    // an address for which the site has no file.
    write(QStringLiteral("page.m3u8"), "<html>not here</html>");
    EXPECT_NE(download(QStringLiteral("/page.m3u8"), QStringLiteral("page")), "");
    EXPECT_NE(download(QStringLiteral("/missing.m3u8"), QStringLiteral("missing")), "");
    EXPECT_FALSE(QFileInfo::exists(save_dir() + QStringLiteral("/page.mp4")));
}

}  // namespace
