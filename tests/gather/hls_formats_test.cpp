/*
 * Checks that M3u8Helper turns several kinds of HLS playlist into a playable MP4. ffmpeg writes
 * the playlist and segments into the folder the site serves, HlsTest::download fetches them and
 * returns the error text, and the saved file is then probed. For encrypted input the decoded
 * frames are compared with the source video; the other formats are checked by container and
 * duration. Wrong keys and unsupported encryption must fail without leaving a finished video.
 */
#include <gtest/gtest.h>

#include "hls_fixture.h"
#include "media_tools.h"
#include "support/app_dir.h"
#include "support/qt_print.h"

namespace {

using gather_tests::frame_hashes;
using gather_tests::HlsTest;
using gather_tests::probe_duration;
using gather_tests::probe_format;
using gather_tests::run_tool;

// AES-128 takes a key of exactly 16 bytes.
const QByteArray kKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
// ffprobe reports this one list of names for the whole MP4 family, so it has to be compared as a
// whole.
const QString kMp4 = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");

class HlsFormatsTest : public HlsTest {
  protected:
    // A three-second source video, the reference for what a download must decode to.
    QString make_source() {
        const QString source = root.filePath(QStringLiteral("source.mp4"));
        int code = 0;
        // At 25 frames a second, -g 25 puts a key frame at each full second. The segments are
        // later cut with -c copy, which can only cut at key frames, so one-second segments depend
        // on this value.
        run_tool(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"),
                  QStringLiteral("error"),
                  QStringLiteral("-y"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=160x120:rate=25:duration=3"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=3"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("libx264"),
                  QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"),
                  QStringLiteral("-g"),
                  QStringLiteral("25"),
                  QStringLiteral("-c:a"),
                  QStringLiteral("aac"),
                  source},
                 &code);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. If ffmpeg
        // failed, the caller stops at its own check of the frames or of the segmenting.
        EXPECT_EQ(code, 0);
        return source;
    }

    // Cuts the source into encrypted segments under the key info lines (key address, key file, IV).
    void encrypt(const QString& source, const QStringList& key_info) {
        // The key file lies in the served folder: ffmpeg reads it from disk to encrypt, and the
        // download later gets it over HTTP.
        write(QStringLiteral("key.bin"), kKey);
        write(QStringLiteral("key.info"), key_info.join(QLatin1Char('\n')).toUtf8() + "\n");
        int code = 0;
        // Copying the streams keeps the encoded frames as they are, so the hashes of a correct
        // download can equal those of the source.
        run_tool(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                  source, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                  QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("1"),
                  QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"),
                  QStringLiteral("-hls_key_info_file"), site_dir() + QStringLiteral("/key.info"),
                  QStringLiteral("-hls_segment_filename"), site_dir() + QStringLiteral("/seg%d.ts"),
                  site_dir() + QStringLiteral("/index.m3u8")},
                 &code);
        ASSERT_EQ(code, 0);
    }

    // Whether the MP4 index comes before the media data, so players can start before the end arrives.
    static bool index_first(const QString& path) {
        const QByteArray bytes = test_support::read_bytes(path);
        // Looks for the first occurrence of each box name in the raw bytes. indexOf gives -1 when
        // a name is absent, and a file lacking either box counts as not index first.
        const qsizetype moov = bytes.indexOf("moov");
        const qsizetype mdat = bytes.indexOf("mdat");
        return moov >= 0 && mdat >= 0 && moov < mdat;
    }
};

// The first case also has a relative key address, which must be resolved against the playlist,
// while the second has a full one.
TEST_F(HlsFormatsTest, AesPlaylistsDecodeToTheSourceFrames) {
    const QString source = make_source();
    const QStringList reference = frame_hashes(source);
    // 3 seconds at 25 frames a second. The check keeps two empty hash lists from passing as equal
    // further down.
    ASSERT_EQ(reference.size(), 75);
    struct Case {
        const char* name;
        QStringList key_info;
    };
    const std::vector<Case> cases = {
        // Without an IV in the playlist each segment's sequence number is its IV.
        {"iv from the sequence", {QStringLiteral("key.bin"), site_dir() + QStringLiteral("/key.bin")}},
        {"iv in the tag",
         {url(QStringLiteral("/key.bin")), site_dir() + QStringLiteral("/key.bin"),
          QStringLiteral("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes over the playlist and segments of the case before; the title differs for each
        // case, so the saved files do not collide.
        encrypt(source, c.key_info);
        // The site's count runs on across the cases, so the difference is checked: one fetch of
        // the key serves all segments.
        const int key_requests = site.count("/key.bin");
        const QString title = QString::fromLatin1(c.name).remove(QLatin1Char(' '));
        ASSERT_EQ(download(QStringLiteral("/index.m3u8"), title), "");
        EXPECT_EQ(site.count("/key.bin") - key_requests, 1);
        EXPECT_EQ(probe_format(saved(title + QStringLiteral(".mp4"))), kMp4);
        EXPECT_EQ(frame_hashes(saved(title + QStringLiteral(".mp4"))), reference);
    }
}

// The segments are made with the right key and only then is the served key replaced, so the
// fetches succeed and the decryption is what fails.
TEST_F(HlsFormatsTest, WrongKeyIsAClearErrorAndNoFile) {
    encrypt(make_source(), {QStringLiteral("key.bin"), site_dir() + QStringLiteral("/key.bin")});
    write(QStringLiteral("key.bin"), QByteArray::fromHex("ffeeddccbbaa99887766554433221100"));
    QStringList messages;
    EXPECT_NE(download(QStringLiteral("/index.m3u8"), QStringLiteral("wrong"), &messages), "");
    EXPECT_TRUE(messages.contains(QStringLiteral("视频下载失败：") + url(QStringLiteral("/index.m3u8")) +
                                  QStringLiteral("：视频解密失败，密钥不对或片段已损坏")));
    // The finished file must be missing both beside the segment folder and inside it.
    EXPECT_FALSE(QFileInfo::exists(saved(QStringLiteral("wrong.mp4"))));
    EXPECT_FALSE(QFileInfo::exists(saved(QStringLiteral("wrong/wrong.mp4"))));
    // No segment is kept under its final name as if it were good.
    EXPECT_TRUE(
        QDir(saved(QStringLiteral("wrong"))).entryList({QStringLiteral("*.ts")}, QDir::Files).isEmpty());
}

// SAMPLE-AES fails on its method. The second tag has a method that is supported, but its KEYFORMAT
// is not, so the message adds the format in brackets to show which part was refused.
TEST_F(HlsFormatsTest, UnsupportedEncryptionEndsBeforeAnyFetch) {
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"", QStringLiteral("SAMPLE-AES")},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"skd://k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"",
         QStringLiteral("AES-128 (com.apple.streamingkeydelivery)")},
    };
    // The segment exists, so a download that went ahead too early could fetch it and would show up
    // in the count below.
    write(QStringLiteral("a.ts"), "x");
    for (const auto& [tag, shown] : cases) {
        SCOPED_TRACE(tag.toStdString());
        write(QStringLiteral("index.m3u8"), "#EXTM3U\n" + tag + "\n#EXTINF:1,\na.ts\n#EXT-X-ENDLIST\n");
        QStringList messages;
        EXPECT_NE(download(QStringLiteral("/index.m3u8"), QStringLiteral("drm"), &messages), "");
        // Comparing the whole list shows that the failure line is the only one printed.
        EXPECT_EQ(messages,
                  QStringList{QStringLiteral("视频下载失败：") + url(QStringLiteral("/index.m3u8")) +
                              QStringLiteral("：不支持的视频加密方式：") + shown});
        // The counts cover both cases together, so a fetch in either would leave them above zero.
        EXPECT_EQ(site.count("/a.ts"), 0);
        EXPECT_EQ(site.count("/k"), 0);
    }
}

TEST_F(HlsFormatsTest, PlainTransportStreamsBecomeARealMp4) {
    ASSERT_TRUE(gather_tests::make_hls(site_dir(), 3));
    // Makes sure the input is a transport stream; otherwise the MP4 format found below would not
    // prove a conversion.
    ASSERT_EQ(probe_format(site_dir() + QStringLiteral("/seg0.ts")), QStringLiteral("mpegts"));
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("ts")), "");
    EXPECT_EQ(probe_format(saved(QStringLiteral("ts.mp4"))), kMp4);
    EXPECT_TRUE(index_first(saved(QStringLiteral("ts.mp4"))));
    // The tolerance leaves room for audio and video tracks that do not end at exactly the same
    // moment.
    EXPECT_NEAR(probe_duration(saved(QStringLiteral("ts.mp4"))), 3.0, 0.2);
}

// Fragments need the initialisation section to be decoded, so it has to be fetched and put to use;
// once is enough for all of them.
TEST_F(HlsFormatsTest, FragmentedMp4WithInitialisationSectionPlays) {
    ASSERT_TRUE(gather_tests::make_hls(
        site_dir(), 3,
        {QStringLiteral("-hls_segment_type"), QStringLiteral("fmp4"),
         QStringLiteral("-hls_fmp4_init_filename"), QStringLiteral("init.mp4"),
         QStringLiteral("-hls_segment_filename"), site_dir() + QStringLiteral("/seg%d.m4s")}));
    // Guards the test's own input: without this tag in the playlist the download would not have to
    // deal with an initialisation section at all.
    ASSERT_TRUE(test_support::read_bytes(site_dir() + QStringLiteral("/index.m3u8"))
                    .contains("#EXT-X-MAP:URI=\"init.mp4\""));
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("fmp4")), "");
    EXPECT_EQ(site.count("/init.mp4"), 1);
    EXPECT_EQ(probe_format(saved(QStringLiteral("fmp4.mp4"))), kMp4);
    EXPECT_NEAR(probe_duration(saved(QStringLiteral("fmp4.mp4"))), 3.0, 0.2);
}

// All segments lie in all.ts and the playlist gives each one's length and place, so the same
// address is asked for three times with different ranges.
TEST_F(HlsFormatsTest, ByteRangesOfOneFilePlay) {
    ASSERT_TRUE(gather_tests::make_hls(
        site_dir(), 3,
        {QStringLiteral("-hls_flags"), QStringLiteral("single_file"), QStringLiteral("-hls_segment_filename"),
         site_dir() + QStringLiteral("/all.ts")}));
    ASSERT_TRUE(
        test_support::read_bytes(site_dir() + QStringLiteral("/index.m3u8")).contains("#EXT-X-BYTERANGE:"));
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("ranges")), "");
    // Every range was asked for separately, and together they are the whole file.
    std::vector<std::string> ranges;
    for (const sites::Seen& request : site.seen_at("/all.ts")) ranges.push_back(request.range);
    EXPECT_EQ(ranges.size(), 3u);
    // An empty range means a request for the whole file, which would put all segments where one
    // belongs.
    EXPECT_EQ(std::count(ranges.begin(), ranges.end(), std::string()), 0);
    EXPECT_NEAR(probe_duration(saved(QStringLiteral("ranges.mp4"))), 3.0, 0.2);
}

}  // namespace
