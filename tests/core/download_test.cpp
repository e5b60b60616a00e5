#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/http.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"

namespace {

const QString kBlock = QStringLiteral("\u2588");

std::string make_content(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return content;
}

struct Update {
    int cells;
    int blanks;
    int percent;
};

// Every "\r[...] N%" update the bar wrote.
std::vector<Update> updates_in(const QString& output) {
    std::vector<Update> updates;
    for (const QString& part : output.split(QLatin1Char('\r'), Qt::SkipEmptyParts)) {
        const qsizetype close = part.indexOf(QStringLiteral("] "));
        const QString cells = part.mid(1, close - 1);
        updates.push_back({static_cast<int>(cells.count(kBlock)),
                           static_cast<int>(cells.count(QLatin1Char(' '))),
                           part.mid(close + 2).section(QLatin1Char('%'), 0, 0).toInt()});
    }
    return updates;
}

struct Seen {
    std::string range;
    std::string token;
    bool has_user_agent;
};

class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& server = server_.server();
        // httplib answers a Range request with 206 and the slice of set_content by itself.
        server.Get("/video.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(content_, "video/mp4");
        });
        server.Get("/small.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(content_.substr(0, 1000), "video/mp4");
        });
        server.Get("/ignores-range.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            if (!req.has_header("Range")) return res.set_content(content_, "video/mp4");
            res.status = 200;
            res.set_chunked_content_provider("video/mp4", [this](std::size_t, httplib::DataSink& sink) {
                sink.write(content_.data(), content_.size());
                sink.done();
                return true;
            });
        });
        server.Get("/no-length.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_chunked_content_provider("video/mp4", [this](std::size_t, httplib::DataSink& sink) {
                sink.write(content_.data(), 1000);
                sink.done();
                return true;
            });
        });
        server.Get("/range-error.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            if (req.has_header("Range")) res.status = 500;
            res.set_content(req.has_header("Range") ? std::string("<html>server error</html>") : content_,
                            "video/mp4");
        });
        server_.start();
    }

    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        seen_.push_back(
            {req.get_header_value("Range"), req.get_header_value("X-Token"), req.has_header("User-Agent")});
    }

    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    QString url(const char* path) const { return server_.base() + QLatin1String(path); }
    QString target() const { return dir_.path() + QStringLiteral("/video.mp4"); }
    std::string target_bytes() const {
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    void write_target(const std::string& bytes) const {
        QFile file(target());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    const std::string content_ = make_content(1000000);
    test_support::LoopbackServer server_;
    QTemporaryDir dir_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

TEST_F(DownloadTest, ContinuesFromThePresentSizeWithTheBarStartingThere) {
    struct Case {
        std::size_t present;
        const char* range;
        int first_cells;
        int first_percent;
    };
    for (const Case& c : {Case{0, "bytes=0-", 0, 0}, Case{500000, "bytes=500000-", 25, 50}}) {
        SCOPED_TRACE(c.range);
        QFile::remove(target());
        if (c.present > 0) write_target(content_.substr(0, c.present));
        seen_.clear();
        test_support::CapturedOutput output;

        http::download_largefile(url("/video.mp4"), target(), {{"X-Token", "abc"}});

        EXPECT_TRUE(target_bytes() == content_);
        const auto requests = seen();
        ASSERT_EQ(requests.size(), 2u);
        // The size request carries none of the caller's headers; the range request exactly the caller's.
        EXPECT_EQ(requests[0].range, "");
        EXPECT_EQ(requests[0].token, "");
        EXPECT_EQ(requests[1].range, c.range);
        EXPECT_EQ(requests[1].token, "abc");
        EXPECT_FALSE(requests[0].has_user_agent || requests[1].has_user_agent);

        const QString text = output.text();
        const auto updates = updates_in(text);
        // One update per piece of at most 4096 bytes.
        EXPECT_GE(updates.size(), (content_.size() - c.present + 4095) / 4096);
        EXPECT_EQ(updates.front().cells, c.first_cells);
        EXPECT_EQ(updates.front().percent, c.first_percent);
        for (const Update& u : updates) EXPECT_EQ(u.cells + u.blanks, 50);
        EXPECT_EQ(updates.back().cells, 50);
        EXPECT_EQ(updates.back().percent, 100);
        EXPECT_TRUE(text.endsWith(QStringLiteral("] 100%\n")));
    }
}

TEST_F(DownloadTest, ABodyInOnePieceGivesOneUpdateAtFull) {
    test_support::CapturedOutput output;
    http::download_largefile(url("/small.mp4"), target());
    EXPECT_EQ(output.text(), QStringLiteral("\r[") + kBlock.repeated(50) + QStringLiteral("] 100%\n"));
    EXPECT_TRUE(target_bytes() == content_.substr(0, 1000));
}

TEST_F(DownloadTest, WithoutContentLengthFailsBeforeWritingAnything) {
    test_support::CapturedOutput output;
    EXPECT_THROW(http::download_largefile(url("/no-length.mp4"), target()), core::Error);
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_EQ(seen().size(), 1u);
    EXPECT_EQ(output.text(), QString());
}

TEST_F(DownloadTest, AServerIgnoringRangeReplacesThePartialFileWithTheWholeBody) {
    write_target(content_.substr(0, 500000));
    test_support::CapturedOutput output;

    http::download_largefile(url("/ignores-range.mp4"), target());

    EXPECT_EQ(target_bytes().size(), content_.size());
    EXPECT_TRUE(target_bytes() == content_);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[1].range, "bytes=500000-");
    const auto updates = updates_in(output.text());
    EXPECT_EQ(updates.front().percent, 0);
    EXPECT_EQ(updates.back().percent, 100);
}

TEST_F(DownloadTest, ACompleteTargetIsLeftAsItIsWithoutARangeRequest) {
    // Same size, different bytes: proves the file is not written again.
    std::string complete(content_.size(), 'k');
    write_target(complete);
    test_support::CapturedOutput output;

    http::download_largefile(url("/video.mp4"), target());

    EXPECT_TRUE(target_bytes() == complete);
    EXPECT_EQ(seen().size(), 1u);
    EXPECT_EQ(output.text(), QStringLiteral("\r[") + kBlock.repeated(50) + QStringLiteral("] 100%\n"));
}

TEST_F(DownloadTest, RepliesThatWouldCorruptTheFileAreRefusedAndTheFileKept) {
    struct Case {
        const char* path;
        std::string present;
    };
    const Case cases[] = {
        {"/range-error.mp4", content_.substr(0, 300000)},
        {"/small.mp4", content_.substr(0, 2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        write_target(c.present);
        EXPECT_THROW(http::download_largefile(url(c.path), target()), core::Error);
        EXPECT_TRUE(target_bytes() == c.present);
    }
}

TEST(DownloadFailureTest, AnUnreachableServerIsAnError) {
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/x.mp4");
    EXPECT_THROW(http::download_largefile(QStringLiteral("http://127.0.0.1:9/x.mp4"), target), core::Error);
    EXPECT_FALSE(QFile::exists(target));
}

}  // namespace
