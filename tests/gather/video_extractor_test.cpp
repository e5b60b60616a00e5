/*
 * Downloads files from a local media server through VideoExtractor and checks the saved bytes, the
 * progress reports and the console lines. Server files and downloads sit in separate folders under
 * one temporary root, so what lands in the download folder comes from the extractor alone. One
 * test follows a complete download, the other a request for a file that does not exist.
 */
#include "gather/video_extractor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core/error.h"
#include "sites/hls_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_print.h"

namespace {

// The real yt-dlp against a media server on loopback.
class VideoExtractorTest : public ::testing::Test {
  protected:
    // A failed assertion here keeps the test body from running without a download folder.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(folder()));
        site.start();
    }
    QString folder() const { return root.filePath(QStringLiteral("download")); }
    // Random content makes a truncated or altered copy show up when the returned bytes are
    // compared with the saved file.
    QByteArray serve(const QString& name, int size) const {
        QByteArray bytes(size, '\0');
        for (char& byte : bytes) byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        QFile file(root.filePath(QStringLiteral("site/") + name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return bytes;
    }

    // Must stay declared before site, whose initializer uses it; destruction runs in reverse, so
    // the server goes before its folder.
    QTemporaryDir root;
    sites::HlsSite site{root.filePath(QStringLiteral("site"))};
};

TEST_F(VideoExtractorTest, SavesTheVideoAndShowsAFewProgressLines) {
    const QByteArray bytes = serve(QStringLiteral("clip.mp4"), 3 * 1024 * 1024);
    std::vector<int> percents;
    QString saved;
    QStringList messages;
    {
        test_support::CapturedOutput output;
        saved = gather::VideoExtractor().download(site.base() + QStringLiteral("/clip.mp4"), folder(), true,
                                                  [&percents](int percent) { percents.push_back(percent); });
        messages = output.messages();
    }

    EXPECT_EQ(QFileInfo(saved).absolutePath(), QDir(folder()).absolutePath());
    EXPECT_EQ(test_support::read_bytes(saved), bytes);
    ASSERT_FALSE(percents.empty());
    // Equal neighbours pass, so a percentage may be reported twice but must not fall back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);

    QStringList progress = messages.filter(QStringLiteral("下载进度"));
    // The extractor reports many times a second; the console gets at most one line per tenth.
    EXPECT_GE(progress.size(), 1);
    // Counting 0, 10, 20 and so on up to 100 gives eleven tenths.
    EXPECT_LE(progress.size(), 11);
    EXPECT_TRUE(progress.last().startsWith(QStringLiteral("下载进度 100%：")))
        << progress.last().toStdString();
    EXPECT_EQ(messages.last(), QStringLiteral("下载视频完成：") + QFileInfo(saved).fileName());
}

TEST_F(VideoExtractorTest, AFailureCarriesTheExtractorsOwnErrorLine) {
    QStringList messages;
    std::string error;
    {
        test_support::CapturedOutput output;
        try {
            gather::VideoExtractor().download(site.base() + QStringLiteral("/missing.mp4"), folder(), false);
        } catch (const core::Error& failure) {
            error = failure.what();
        }
        messages = output.messages();
    }
    EXPECT_TRUE(error.starts_with("ERROR:")) << error;
    EXPECT_NE(error.find("404"), std::string::npos) << error;
    EXPECT_EQ(error.find("please report"), std::string::npos) << error;
    // The thrown text must also have been printed as a message of its own, word for word.
    EXPECT_TRUE(messages.contains(QString::fromStdString(error))) << messages.join('\n').toStdString();
    // A failed download leaves no partial file behind.
    EXPECT_TRUE(QDir(folder()).isEmpty());
}

}  // namespace
