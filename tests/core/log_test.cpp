#include "core/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/error.h"
#include "support/app_dir.h"
#include "support/store_file.h"

namespace {

void touch(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("old record\n");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

}  // namespace

TEST(Log, WarningsReachTheFileAndEveryLevelTheStream) {
    QTemporaryDir dir;
    QFile stream(dir.filePath("stream"));
    ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
    logger::setup(dir.filePath("log"), ::dup(stream.handle()));

    logger::info(QStringLiteral("information only"));
    try {
        throw core::Error("upload failed");
    } catch (const std::exception& failure) {
        logger::warning_exception(failure, QStringLiteral("今日头条"));
    }
    stream.close();

    const QString file = QString::fromUtf8(test_support::read_bytes(dir.filePath("log/error")));
    const QString streamed = QString::fromUtf8(test_support::read_bytes(dir.filePath("stream")));
    EXPECT_FALSE(file.contains("information only"));
    EXPECT_TRUE(streamed.contains("information only"));
    EXPECT_TRUE(file.contains(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} - WARNING - 今日头条\n")));
    EXPECT_TRUE(file.contains("upload failed"));
    EXPECT_TRUE(file.contains("raised in"));  // where it arose
    EXPECT_TRUE(file.contains("Traceback"));
    // Where it arose as a path in the sources, with its line, never the build machine's folder.
    EXPECT_TRUE(file.contains(QRegularExpression(R"(\(tests/core/log_test\.cpp:\d+\))")))
        << file.toStdString();
    EXPECT_FALSE(file.contains(test_support::source_dir() + "/tests/core/")) << file.toStdString();
    // The records name the operator's folders and pages: the owner's alone.
    EXPECT_EQ(test_support::file_mode(dir.filePath("log/error")), 0600);
}

// Files left readable by everyone by an earlier version are made the owner's when the log is set up.
TEST(Log, EarlierFilesBecomeTheOwnersAlone) {
    QTemporaryDir dir;
    const QString log_dir = dir.filePath("log");
    QDir().mkpath(log_dir);
    for (const char* name : {"error", "error.2026-01-01.log"}) {
        touch(log_dir + "/" + name, QDateTime::currentDateTime());
        QFile::setPermissions(log_dir + "/" + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }

    logger::setup(log_dir, ::dup(STDERR_FILENO));

    for (const char* name : {"error", "error.2026-01-01.log"})
        EXPECT_EQ(test_support::file_mode(log_dir + "/" + name), 0600) << name;
}

TEST(Log, ElevenDailyRollOversKeepTheTenNewestDatedFiles) {
    QTemporaryDir dir;
    const QString log_dir = dir.filePath("log");
    QDir().mkpath(log_dir);
    const QDateTime now = QDateTime::currentDateTime();
    for (int day = 11; day >= 1; --day) {
        // A file begun `day` days ago is due for a roll-over at the next record.
        touch(log_dir + "/error", now.addDays(-day));
        logger::setup(log_dir, ::dup(STDERR_FILENO));
        logger::warning(QStringLiteral("record %1").arg(day));
    }
    QStringList dated = QDir(log_dir).entryList({"error.*.log"}, QDir::Files, QDir::Name);
    ASSERT_EQ(dated.size(), 10);
    EXPECT_EQ(dated.first(), "error." + now.addDays(-10).toString("yyyy-MM-dd") + ".log");
    EXPECT_EQ(dated.last(), "error." + now.addDays(-1).toString("yyyy-MM-dd") + ".log");
    EXPECT_EQ(QString::fromUtf8(test_support::read_bytes(log_dir + "/error")).count("record"), 1);

    // A file begun less than a day ago is written to, not rolled.
    logger::warning(QStringLiteral("same day"));
    EXPECT_EQ(QDir(log_dir).entryList({"error.*.log"}, QDir::Files).size(), 10);
    EXPECT_TRUE(test_support::read_bytes(log_dir + "/error").contains("same day"));
}
