/*
 * Checks the file and text helpers: reading with an encoding, replacing a file, MD5 digests, dates
 * in local time and the trimming of titles. The file tests each get their own temporary folder
 * from FilesTest. The date test changes the time zone of the whole process and puts it back at the
 * end.
 */
#include "core/files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>

#include "core/error.h"
#include "support/app_dir.h"
#include "support/store_file.h"

namespace {

class FilesTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    void write_raw(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir_;
};

TEST_F(FilesTest, ReadFileDecodesWithTheGivenEncoding) {
    write_raw("utf8.txt", QStringLiteral("今日头条 ok").toUtf8());
    // The two characters 你好 in GBK, two bytes each.
    write_raw("gbk.txt", QByteArray("\xc4\xe3\xba\xc3", 4));
    EXPECT_EQ(files::read_file(path("utf8.txt")), QStringLiteral("今日头条 ok"));
    EXPECT_EQ(files::read_file(path("gbk.txt"), QStringLiteral("gbk")), QStringLiteral("你好"));
}

TEST_F(FilesTest, ReadFileRejectsInvalidBytesMissingFilesAndUnknownEncodings) {
    write_raw("gbk.txt", QByteArray("\xc4\xe3\xba\xc3", 4));
    // Without an encoding argument the GBK bytes are an error; they are not replaced by U+FFFD.
    EXPECT_THROW(files::read_file(path("gbk.txt")), core::Error);
    EXPECT_THROW(files::read_file(path("missing.txt")), core::Error);
    EXPECT_THROW(files::read_file(path("gbk.txt"), QStringLiteral("no-such-encoding")), core::Error);
}

TEST_F(FilesTest, SaveToFileReplacesTheFileByteForByte) {
    // The old file is longer than the 256 new bytes, so a write that did not cut it off would
    // leave a tail of x.
    write_raw("cookie", QByteArray(5000, 'x'));
    QByteArray protected_bytes;
    // Every byte value occurs once, including NUL and the line-end bytes, so any handling as text
    // would change the result.
    for (int i = 0; i < 256; ++i) protected_bytes.append(static_cast<char>(i));
    files::save_to_file(path("cookie"), protected_bytes);
    EXPECT_EQ(test_support::read_bytes(path("cookie")), protected_bytes);
    // The file can be read and written by its owner alone.
    EXPECT_EQ(test_support::file_mode(path("cookie")), 0600);
}

TEST_F(FilesTest, SaveToFileIntoAMissingFolderIsAnError) {
    EXPECT_THROW(files::save_to_file(path("no/such/folder/file"), "x"), core::Error);
}

TEST(Md5Test, DigestsTheUtf8Bytes) {
    EXPECT_EQ(files::md5str(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(files::md5str(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // md5 of the UTF-8 bytes e4 bd a0 e5 a5 bd
    EXPECT_EQ(files::md5str(QStringLiteral("你好")), QStringLiteral("7eca689f0d3389d9dea66ae112e5cfd7"));
}

TEST(DateTest, FormatsInLocalTime) {
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    // Makes the C library take over the new TZ value.
    tzset();
    // 2021-03-04 05:06:07 UTC is 13:06:07 in Shanghai.
    EXPECT_EQ(files::date(QStringLiteral("%Y-%m-%d %H:%M:%S"), 1614834367),
              QStringLiteral("2021-03-04 13:06:07"));
    EXPECT_EQ(files::date(QStringLiteral("%Y%m%d"), 1614834367), QStringLiteral("20210304"));
    EXPECT_EQ(files::date(QStringLiteral("发布于%H点"), 1614834367), QStringLiteral("发布于13点"));
    // The other tests in this process share the environment. A TZ that was set but empty is
    // treated like one that was not set.
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

TEST(ClearTitleTest, RemovesTheCleaningSetAndEveryWhiteSpace) {
    struct Case {
        QString title;
        QString expected;
    };
    // The third case loses its apostrophe, double quotes, hyphen and underscore as well as the
    // spaces. The fourth runs through white space beyond ASCII, such as the no-break and
    // ideographic spaces.
    const Case cases[] = {
        {QStringLiteral("a b\tc\nd\re"), QStringLiteral("abcde")},
        {QStringLiteral("“新”　‘视频’"), QStringLiteral("新视频")},
        {QStringLiteral("it's \"my\" first-video_2"), QStringLiteral("itsmyfirstvideo2")},
        {QStringLiteral("A\u00A0B\u3000C\u2003D\u2028E\u2029F\u0085G\u000BH\u000CI\u1680J\u202FK\u205FL"),
         QStringLiteral("ABCDEFGHIJKL")},
        // Look-alikes outside the set stay.
        {QStringLiteral("a\u2014b\uFF0Dc\u200Bd"), QStringLiteral("a\u2014b\uFF0Dc\u200Bd")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files::clear_title_character(c.title), c.expected) << c.title.toStdString();
}

TEST(FirstCharactersTest, CountsCodePointsAndNeverSplitsOne) {
    struct Case {
        QString text;
        qsizetype count;
        QString expected;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAC");  // U+1F3AC, two UTF-16 units
    // In the case of a, emoji, b with a count of 2, the result is three UTF-16 units long. Cutting
    // after two units would leave half of the emoji. A count beyond the end, such as 28, gives the
    // whole text.
    const Case cases[] = {
        {QStringLiteral("abc"), 28, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc")},
        // Three bytes each in UTF-8: a byte count would keep one and a half.
        {QStringLiteral("一二三四五"), 3, QStringLiteral("一二三")},
        {emoji + emoji + QStringLiteral("x"), 2, emoji + emoji},
        {QStringLiteral("a") + emoji + QStringLiteral("b"), 2, QStringLiteral("a") + emoji},
        {QString(), 28, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files::first_characters(c.text, c.count), c.expected)
            << c.text.toStdString() << " " << c.count;
}

}  // namespace
