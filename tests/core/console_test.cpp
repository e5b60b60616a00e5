/*
 * Prints outside text through print_console and print_bare and checks that each print stays on one
 * line with its control and direction characters replaced; without_controls is also tried on its
 * own. Each case has its own CapturedOutput, so the counts cover that case's two prints.
 */
#include "core/console.h"

#include <gtest/gtest.h>

#include "support/captured_output.h"

namespace {

const QString kForged = QStringLiteral("x\r\n2024-01-01 00:00:00 下载视频完成：FAKE.mp4");

// Outside text in a console line stays on that line and cannot steer a terminal.
TEST(Console, OutsideTextCannotForgeALineOrReachTheTerminalRaw) {
    const QString cases[] = {
        kForged,
        QStringLiteral("carriage\rreturn"),
        QStringLiteral("escape \x1b[2J\x1b]0;title\x07 bell"),
        QStringLiteral("nul \u0000 and delete \u007f and C1 \u009b31m"),
        QStringLiteral("separators \u2028 line \u2029 paragraph"),
        QStringLiteral("reversed \u202egnp.exe"),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        test_support::CapturedOutput output;
        print_console(QStringLiteral("下载视频完成：") + text);
        print_bare(text);
        const QString written = output.text();
        // One line end for each print. kForged brings its own line feed, which would raise the
        // count if it got through.
        EXPECT_EQ(written.count(QLatin1Char('\n')), 2);
        EXPECT_EQ(output.lines().size(), 2);
        for (const QChar c : written) {
            EXPECT_TRUE(c == QLatin1Char('\n') ||
                        (c.category() != QChar::Other_Control && c.unicode() != 0x2028 &&
                         c.unicode() != 0x2029 && c.unicode() != 0x202e))
                << "U+" << std::hex << int(c.unicode());
        }
        // Every case holds something to replace, so silently dropping the characters would fail
        // here.
        EXPECT_TRUE(written.contains(QChar::ReplacementCharacter));
    }
}

TEST(Console, PlainTextAndLogLineBreaksAreLeftAlone) {
    const QString plain = QStringLiteral("视频下载成功 D:\\zadeviv_data\\20240101\\a b.mp4");
    EXPECT_EQ(without_controls(plain), plain);
    // With true, line feed and tab pass and the escape becomes U+FFFD; the default below replaces
    // both.
    EXPECT_EQ(without_controls(QStringLiteral("stack\n\tframe\x1b"), true),
              QStringLiteral("stack\n\tframe\uFFFD"));
    EXPECT_EQ(without_controls(QStringLiteral("a\tb\nc")), QStringLiteral("a\uFFFDb\uFFFDc"));
}

}  // namespace
