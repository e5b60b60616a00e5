/*
 * Checks that a claim on a target file holds back a second claim on the same file until the first
 * ends, while another file can be claimed meanwhile. The main thread holds the first claim, and
 * the other threads report through atomic flags when they get theirs.
 */
#include "gather/target_claim.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "support/qt_print.h"
#include "support/captured_output.h"

namespace {

using namespace std::chrono_literals;

TEST(TargetClaim, ASecondDownloadOfTheSameFileWaitsForTheFirstAndOtherFilesDoNot) {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("视频.mp4"));
    test_support::CapturedOutput output;
    // The optional lets the test end the claim at a chosen moment with reset().
    std::optional<gather::TargetClaim> first(std::in_place, target);

    std::atomic<bool> other_done{false};
    std::thread other([&] {
        const gather::TargetClaim claim(folder.filePath(QStringLiteral("别的.mp4")));
        other_done = true;
    });
    other.join();
    EXPECT_TRUE(other_done);

    std::atomic<bool> second_got_it{false};
    // Spelled differently, the same file all the same.
    std::thread second([&] {
        const gather::TargetClaim claim(folder.path() + QStringLiteral("/./视频.mp4"));
        second_got_it = true;
    });
    const QStringList waiting{QStringLiteral("等待同一文件的下载结束：视频.mp4")};
    // The console line shows that the second thread has reached its wait; the limit keeps a
    // missing line from hanging the test.
    for (auto limit = std::chrono::steady_clock::now() + 10s;
         output.messages() != waiting && std::chrono::steady_clock::now() < limit;)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(output.messages(), waiting);
    EXPECT_FALSE(second_got_it);
    // The release must come before join(), since the second thread cannot finish while the claim
    // is held.
    first.reset();
    second.join();
    EXPECT_TRUE(second_got_it);
    EXPECT_EQ(output.messages(), waiting);
}

}  // namespace
