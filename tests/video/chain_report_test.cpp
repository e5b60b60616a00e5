/*
 * Sends lines made by the static functions of video::ChainReport back into a report object,
 * without starting a child process. An error must come out again with its words and kind, and
 * frame lines must move the bar; received() stands between the two ends and checks that each
 * message is exactly one line.
 */
#include "video/chain_report.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/error.h"
#include "media_fixture.h"
#include "video/option_error.h"

namespace {

// The line as the parent's process runner hands it over: without its line feed.
QString received(const QByteArray& line) {
    // A line feed inside an error's message would split the report in two, so the encoded line may
    // hold only the one at its end. The second case below has such a message.
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << line.toStdString();
    return QString::fromUtf8(line.chopped(1));
}

// The child's error reaches the operator in its own words and keeps its kind (a refused option stays one).
TEST(ChainReportTest, TheChildsErrorIsThrownAgainWithItsKindAndWords) {
    struct Case {
        std::function<void()> raise;
        bool option;
        std::string message;
    };
    // An error of a foreign type, like the runtime_error here, is expected back as a plain
    // core::Error with the same text.
    const Case cases[] = {
        {[] { throw video::OptionError("速度超出范围：1.5"); }, true, "速度超出范围：1.5"},
        {[] { throw core::Error("视频解码出错：a.mp4\n第二行"); }, false, "视频解码出错：a.mp4\n第二行"},
        {[] { throw std::runtime_error("std::bad_alloc"); }, false, "std::bad_alloc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        QByteArray line;
        try {
            c.raise();
        } catch (const std::exception& error) {
            line = video::ChainReport::failure_line(error);
        }
        video_test::RecordingLogger logger;
        video::FrameBar bar(logger, 10);
        video::ChainReport report(bar);
        report.feed(received(line));
        try {
            report.rethrow_failure();
            ADD_FAILURE() << "nothing was thrown";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.what(), c.message);
            // Checks the kind in both directions: an option error stays one, and the other errors
            // must not turn into one.
            EXPECT_EQ(dynamic_cast<const video::OptionError*>(&error) != nullptr, c.option);
            EXPECT_NE(error.trace().find("the chain child said:"), std::string::npos);
        }
    }
}

TEST(ChainReportTest, FrameLinesMoveTheBarAndAChildWithoutAFailureThrowsNothing) {
    video_test::RecordingLogger logger;
    video::FrameBar bar(logger, 10);
    video::ChainReport report(bar);
    // The lines carry running totals, not increments: after 1, 2 and 7 the bar stands at 7, where
    // adding them up would give 10.
    for (const qint64 frames : {1, 2, 7}) report.feed(received(video::ChainReport::frames_line(frames)));
    EXPECT_EQ(bar.frames_written(), 7);
    EXPECT_EQ(logger.calls.back().value, 7);
    EXPECT_NO_THROW(report.rethrow_failure());
}

}  // namespace
