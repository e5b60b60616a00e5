/*
 * Checks which moment video::save_frame picks by encoding clips whose colour changes at known
 * times and reading the saved still back. The size it returns must match both the written image
 * and the clip. A video that cannot be read must raise core::Error.
 */
#include "video/frame_capture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "core/error.h"
#include "media_fixture.h"

using namespace video_test;

namespace {

// Red for the first five seconds, then blue: the colour of the still tells which moment it shows.
const QString kRedThenBlue =
    QStringLiteral("color=c=red:s=160x120:r=25:d=5[a];color=c=blue:s=160x120:r=25:d=3[b];[a][b]concat");
// Three seconds whose middle second is green.
const QString kRedGreenRed = QStringLiteral(
    "color=c=red:s=170x96:r=25:d=1[a];color=c=lime:s=170x96:r=25:d=1[b];color=c=red:s=170x96:r=25:d=1[c];"
    "[a][b][c]concat=n=3");

// Blue starts exactly at 5 s, so a still taken even one frame early would be red. The 3 s clip is
// sampled at 1.5 s, inside its green second.
TEST(FrameCapture, TakesTheFrameAtFiveSecondsOrTheMiddleOfAShorterVideo) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString picture;
        double seconds;
        QSize size;
        QColor colour;
    };
    const Case cases[] = {
        {"long enough", kRedThenBlue, 8, {160, 120}, Qt::blue},
        {"shorter than five seconds", kRedGreenRed, 3, {170, 96}, Qt::green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString video = make_clip(dir.filePath("source.mp4"), c.picture, c.seconds);
        // Both cases write to the same still, so the second passes only if the earlier image is
        // replaced: its size and colour differ.
        const QString still = dir.filePath("title_5.jpg");
        const QSize size = video::save_frame(video, still);
        const QImage image(still);
        // A null image has no pixels to read, so the test stops here when the still is missing or
        // undecodable.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(size, c.size);
        const QColor pixel = image.pixelColor(image.width() / 2, image.height() / 2);
        // H.264 and JPEG both lose some colour accuracy, so each channel may be off by 30 of 255;
        // red, green and blue remain far apart.
        EXPECT_NEAR(pixel.red(), c.colour.red(), 30);
        EXPECT_NEAR(pixel.green(), c.colour.green(), 30);
        EXPECT_NEAR(pixel.blue(), c.colour.blue(), 30);
    }
}

TEST(FrameCapture, UnreadableVideoFails) {
    QTemporaryDir dir;
    EXPECT_THROW(video::save_frame(dir.filePath("missing.mp4"), dir.filePath("x.jpg")), core::Error);
}

}  // namespace
