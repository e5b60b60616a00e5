/*
 * Feeds decoder messages to a ToolErrors one line at a time and checks what it gives back: a
 * summary that folds lines alike but for their numbers, the full text, a map of undecodable
 * inputs, and an error whose message carries the summary and whose trace still holds the folded
 * lines. A second case covers a tool that printed nothing.
 */
#include "video/tool_errors.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolErrors, TheConsoleGetsTheFirstDistinctLinesWithRepeatsCounted) {
    video::ToolErrors errors;
    errors.add(QStringLiteral("[h264 @ 0x55d0c1a2b3c0] error while decoding MB 12 34, bytestream -5"));
    errors.add(QStringLiteral("   "));
    // These twelve differ from the first line just in their numbers, so with it they make the 13
    // of the summary, which keeps the first wording.
    for (int mb = 0; mb < 12; ++mb)
        errors.add(QStringLiteral("[h264 @ 0x55d0c1a2b3c0] error while decoding MB %1 7, bytestream %2")
                       .arg(mb)
                       .arg(-mb));
    errors.add(QStringLiteral("Error while decoding stream #0:0: Invalid data found when processing input"));
    errors.add(QStringLiteral("Error while decoding stream #2:1: Invalid data found when processing input"));
    errors.add(QStringLiteral("[aac @ 0x55d0c1a2b400] Input buffer exhausted before END element found"));

    EXPECT_EQ(
        errors.summary().toStdString(),
        QStringLiteral("[h264 @ 0x55d0c1a2b3c0] error while decoding MB 12 34, bytestream -5 (13 times); "
                       "Error while decoding stream #0:0: Invalid data found when processing input (2 "
                       "times); [aac @ 0x55d0c1a2b400] Input buffer exhausted before END element found")
            .toStdString());
    // 1 + 12 + 2 + 1 = 16 lines joined by 15 newlines; the blank one is dropped.
    EXPECT_EQ(errors.all().count(QLatin1Char('\n')), 15);
    // The key is the number before the colon: #2:1 counts under 2.
    EXPECT_EQ(errors.undecodable(), (std::map<int, int>{{0, 1}, {2, 1}}));

    const core::Error failure = errors.failure(QStringLiteral("ffmpeg"), QStringLiteral("exit code 1"));
    EXPECT_EQ(std::string(failure.what()).find("ffmpeg failed (exit code 1): [h264"), 0u) << failure.what();
    EXPECT_NE(failure.trace().find("error while decoding MB 5 7, bytestream -5"), std::string::npos);
}

TEST(ToolErrors, AToolKilledWithoutAWordSaysHow) {
    const core::Error failure =
        video::ToolErrors().failure(QStringLiteral("ffmpeg"), QStringLiteral("killed by signal SIGKILL"));
    EXPECT_STREQ(failure.what(), "ffmpeg failed (killed by signal SIGKILL)");
}

}  // namespace
