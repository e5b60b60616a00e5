/*
 * Runs playlist downloads against a local test site that misbehaves: ranges answered from the
 * wrong byte, keys that are missing or short, a playlist that names itself as its variant, and a
 * body past the size cap. The tests put files on the site, call download() and judge the run by
 * the returned error text, which is empty on success, the console messages it collected and the
 * files in the save folder.
 */
#include <gtest/gtest.h>

#include "core/curl_request.h"
#include "hls_fixture.h"
#include "support/app_dir.h"
#include "support/qt_print.h"

namespace {

class HlsHostileTest : public gather_tests::HlsTest {};
using gather_tests::playlist;

// Three four-byte ranges of one file.
QByteArray ranged_playlist(const char* file) {
    QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    // The offsets come out as 4@0, 4@4 and 4@8, so the three segments cover a twelve-byte file
    // once, without gap or overlap.
    for (int i = 0; i < 3; ++i)
        text += "#EXTINF:1.0,\n#EXT-X-BYTERANGE:4@" + QByteArray::number(4 * i) + "\n" + file + "\n";
    return text + "#EXT-X-ENDLIST\n";
}

bool told_success(const QStringList& messages) {
    return messages.join(QLatin1Char('\n')).contains(QStringLiteral("视频下载成功"));
}

TEST_F(HlsHostileTest, ARangeAnsweredFromTheWrongByteFailsInsteadOfMixingUpTheVideo) {
    write(QStringLiteral("whole.bin"), "aaaabbbbcccc");
    write(QStringLiteral("index.m3u8"), ranged_playlist("whole.bin"));
    // The honest run shows that the playlist itself works, so the later failure comes from the
    // shifted ranges. The second run takes another title because segments already saved under a
    // title are not fetched again.
    ASSERT_EQ(download(QStringLiteral("/index.m3u8"), QStringLiteral("honest")), "");
    EXPECT_EQ(test_support::read_bytes(saved(QStringLiteral("honest.mp4"))), QByteArray("aaaabbbbcccc"));

    site.answer_ranges_from_start("/whole.bin");
    QStringList messages;
    const std::string error = download(QStringLiteral("/index.m3u8"), QStringLiteral("shifted"), &messages);
    // The text is the range the site really sent, the first four of twelve bytes. That fits
    // segment 0 but not segment 1, which asked for bytes 4 to 7.
    EXPECT_NE(error.find("bytes 0-3/12"), std::string::npos) << error;
    EXPECT_FALSE(told_success(messages));
    EXPECT_FALSE(QFileInfo::exists(saved(QStringLiteral("shifted.mp4"))));
    // Segment files count from 0, so this is the second one. If it stayed, a later run would take
    // the wrong bytes as already fetched.
    EXPECT_FALSE(QFileInfo::exists(saved(QStringLiteral("shifted/1.ts"))));
}

// Every way a download can fail is told in the console, with the link and why, once.
TEST_F(HlsHostileTest, EachFailureIsOneConsoleLineWithTheLinkAndTheReason) {
    write(QStringLiteral("a.ts"), "segment");
    write(QStringLiteral("short.key"), "12345");
    struct Case {
        const char* name;
        QByteArray playlist;
        const char* reason;
    };
    // Cases copy this text before replacing %1, since QByteArray::replace changes the array it is
    // called on.
    const QByteArray keyed =
        "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"%1\"\n#EXTINF:1,\na.ts\n#EXT-X-ENDLIST\n";
    const Case cases[] = {
        {"missing key", QByteArray(keyed).replace("%1", "gone.key"), "HTTP 404"},
        {"short key", QByteArray(keyed).replace("%1", "short.key"), "5 bytes"},
        {"itself as variant", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nindex.m3u8\n", "more playlists"},
        {"missing segment", playlist({"gone.ts"}), "HTTP 404"},
    };
    options.retries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("index.m3u8"), c.playlist);
        QStringList messages;
        // The case name without its blanks is the title, so "short key" works in "shortkey" and no
        // case sees files of another.
        EXPECT_NE(download(QStringLiteral("/index.m3u8"), QString::fromLatin1(c.name).remove(' '), &messages),
                  "");
        const QString start = QStringLiteral("视频下载失败：") + url(QStringLiteral("/index.m3u8")) + "：";
        const QStringList told = messages.filter(QStringLiteral("失败"));
        // This has to be an ASSERT because told[0] is read next; a failure here also ends the
        // remaining cases.
        ASSERT_EQ(told.size(), 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(told[0].startsWith(start)) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QString::fromLatin1(c.reason))) << told[0].toStdString();
        EXPECT_FALSE(told_success(messages));
    }
}

TEST_F(HlsHostileTest, APlaylistLargerThanTheCapIsRefusedWithoutReadingItAll) {
    QByteArray huge = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    // One entry is 13 + 200 + 4 = 217 bytes, so the loop stops between 1 and 217 bytes above the
    // cap.
    const QByteArray entry = "#EXTINF:1.0,\n" + QByteArray(200, 'x') + ".ts\n";
    while (huge.size() <= qsizetype(http::kMaxBodyBytes)) huge += entry;
    write(QStringLiteral("index.m3u8"), huge);
    QStringList messages;
    const std::string error = download(QStringLiteral("/index.m3u8"), QStringLiteral("huge"), &messages);
    EXPECT_NE(error.find("larger than 8 MB"), std::string::npos) << error;
    // No segment was announced, so the refusal came before the first segment download.
    EXPECT_EQ(messages.filter(QStringLiteral("正在下载")).size(), 0);
}

}  // namespace
