/*
 * Runs http::download_largefile and http::download_file against loopback servers and checks the
 * bytes on disk, the requests sent and the progress bar printed. A large download first asks for
 * the size and then requests the bytes from the present file size on, so most tests prepare a
 * partial target and inspect both requests. DownloadTest uses an httplib server for replies such a
 * server can give; ScriptedServer sends raw text for replies that contradict themselves. The
 * handlers run on server threads and share the list of seen requests with the test under a mutex.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/http.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"

namespace {

// The filled cell of the progress bar.
const QString kBlock = QStringLiteral("\u2588");

std::string make_content(std::size_t size) {
    std::string content(size, '\0');
    // The i / 251 term shifts the pattern so that it does not repeat every 256 bytes: byte 0 is 0,
    // but byte 256 is (1792 + 1) % 256 = 1. A piece written at the wrong offset therefore shows up
    // in a comparison.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return content;
}

// One drawn state of the bar. Filled and blank cells together make up its width of 50.
struct Update {
    int cells;
    int blanks;
    int percent;
};

// Every "\r[...] N%" update the bar wrote.
std::vector<Update> updates_in(const QString& output) {
    std::vector<Update> updates;
    // Each update begins with a carriage return, so every part is one update. At 50 percent the
    // part is "[", 25 blocks, 25 blanks and "] 50%": close is 51, mid(1, 50) gives the cells, and
    // the text from 53 up to the percent sign gives 50.
    for (const QString& part : output.split(QLatin1Char('\r'), Qt::SkipEmptyParts)) {
        const qsizetype close = part.indexOf(QStringLiteral("] "));
        const QString cells = part.mid(1, close - 1);
        updates.push_back({static_cast<int>(cells.count(kBlock)),
                           static_cast<int>(cells.count(QLatin1Char(' '))),
                           part.mid(close + 2).section(QLatin1Char('%'), 0, 0).toInt()});
    }
    return updates;
}

// The parts of a request the tests compare, copied while the handler runs. An absent header is
// stored as an empty string.
struct Seen {
    std::string range;
    std::string token;
    bool has_user_agent;
};

// Serves the same content through routes that differ in how they announce the length and treat a
// Range header. Each route records its request before answering, so a test can count requests and
// read them in order.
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
            // The size request has no Range header and needs a reply with a length, which
            // set_content supplies.
            if (!req.has_header("Range")) return res.set_content(content_, "video/mp4");
            res.status = 200;
            // httplib would cut a set_content body down to the requested range. A chunked provider
            // with an explicit 200 sends the whole body instead.
            res.set_chunked_content_provider("video/mp4", [this](std::size_t, httplib::DataSink& sink) {
                sink.write(content_.data(), content_.size());
                sink.done();
                return true;
            });
        });
        server.Get("/no-length.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // A chunked reply carries no Content-Length, so the client cannot learn the size.
            res.set_chunked_content_provider("video/mp4", [this](std::size_t, httplib::DataSink& sink) {
                sink.write(content_.data(), 1000);
                sink.done();
                return true;
            });
        });
        server.Get("/missing.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
            res.set_content("", "text/html");
        });
        server.Get("/range-error.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The size request still succeeds with the true length. The failure comes with the
            // second request, whose error text must not be added to the file.
            if (req.has_header("Range")) res.status = 500;
            res.set_content(req.has_header("Range") ? std::string("<html>server error</html>") : content_,
                            "video/mp4");
        });
        server_.start();
    }

    void record(const httplib::Request& req) {
        // Handlers run on httplib's threads while the test thread reads the list.
        std::lock_guard lock(mutex_);
        seen_.push_back(
            {req.get_header_value("Range"), req.get_header_value("X-Token"), req.has_header("User-Agent")});
    }

    std::vector<Seen> seen() {
        // Returns a copy, so the caller can go on using it after the lock is released.
        std::lock_guard lock(mutex_);
        return seen_;
    }

    QString url(const char* path) const { return server_.base() + QLatin1String(path); }
    QString target() const { return dir_.path() + QStringLiteral("/video.mp4"); }
    // A missing file and an empty one both give an empty string; tests that care about the
    // difference ask QFile::exists.
    std::string target_bytes() const {
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // Opening with WriteOnly cuts an existing file to nothing first, and the bytes are on disk
    // once the QFile goes out of scope. A failed ASSERT leaves this helper, not the test that
    // called it.
    void write_target(const std::string& bytes) const {
        QFile file(target());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // Larger than several 512 KiB blocks, so the bar has to move in steps. One percent is 30,000
    // bytes.
    const std::string content_ = make_content(3000000);
    test_support::LoopbackServer server_;
    QTemporaryDir dir_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

TEST_F(DownloadTest, ContinuesFromThePresentSizeWithOneBarUpdatePerPercent) {
    struct Case {
        std::size_t present;
        const char* range;
        int first_cells;
        int first_percent;
    };
    // With nothing present the range is still asked for, from byte 0. Half the file, 1,500,000 of
    // 3,000,000 bytes, starts the bar at 50 percent and 25 cells.
    for (const Case& c : {Case{0, "bytes=0-", 0, 0}, Case{1500000, "bytes=1500000-", 25, 50}}) {
        SCOPED_TRACE(c.range);
        // The case before leaves a complete file behind, which would end this download without a
        // range request.
        QFile::remove(target());
        if (c.present > 0) write_target(content_.substr(0, c.present));
        seen_.clear();
        test_support::CapturedOutput output;

        http::download_largefile(url("/video.mp4"), target(), {{"X-Token", "abc"}});

        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both contents on a mismatch.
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
        // A block may span several percent; each percent reached shows at most once, in order, up to 100, and
        // no step is longer than one block of the file (512 KiB of 3,000,000 bytes: under 18 percent).
        constexpr int kBlockPercent = 18;
        ASSERT_FALSE(updates.empty());
        for (std::size_t i = 0; i < updates.size(); ++i) {
            const int before = i > 0 ? updates[i - 1].percent : c.first_percent;
            // The first update may show the starting percent itself, so a strict rise is asked for
            // from the second one on.
            if (i > 0) {
                EXPECT_GT(updates[i].percent, before);
            }
            EXPECT_LE(updates[i].percent - before, kBlockPercent);
            // Two percent make one cell, rounded down: 51 percent gives 25 filled cells and 25
            // blanks.
            EXPECT_EQ(updates[i].cells, updates[i].percent / 2);
            EXPECT_EQ(updates[i].cells + updates[i].blanks, 50);
        }
        EXPECT_GE(updates.front().percent, c.first_percent);
        EXPECT_GE(updates.front().cells, c.first_cells);
        EXPECT_EQ(updates.back().percent, 100);
        EXPECT_TRUE(text.endsWith(QStringLiteral("] 100%\n")));
    }
}

TEST_F(DownloadTest, ABodyInOnePieceGivesOneUpdateAtFull) {
    test_support::CapturedOutput output;
    http::download_largefile(url("/small.mp4"), target());
    // The text is compared as a whole, so an extra update at a lower percent or a missing final
    // line feed would fail.
    EXPECT_EQ(output.text(), QStringLiteral("\r[") + kBlock.repeated(50) + QStringLiteral("] 100%\n"));
    EXPECT_TRUE(target_bytes() == content_.substr(0, 1000));
}

// A missing length, or the length of an error page (an empty 404 would otherwise be a complete download).
TEST_F(DownloadTest, WithoutTheFilesLengthFailsBeforeWritingAnything) {
    for (const char* path : {"/no-length.mp4", "/missing.mp4"}) {
        SCOPED_TRACE(path);
        seen_.clear();
        test_support::CapturedOutput output;
        EXPECT_THROW(http::download_largefile(url(path), target()), core::Error);
        EXPECT_FALSE(QFile::exists(target()));
        // The download gives up after the size request; no range request follows.
        EXPECT_EQ(seen().size(), 1u);
        EXPECT_EQ(output.text(), QString());
    }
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
    // 500,000 of 3,000,000 bytes would be 16 percent. The bar starts at 0 because the whole body
    // is written anew, not added to the part on disk.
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
    // The size request alone shows that the file is complete. The full bar is still printed.
    EXPECT_EQ(seen().size(), 1u);
    EXPECT_EQ(output.text(), QStringLiteral("\r[") + kBlock.repeated(50) + QStringLiteral("] 100%\n"));
}

TEST_F(DownloadTest, RepliesThatWouldCorruptTheFileAreRefusedAndTheFileKept) {
    struct Case {
        const char* path;
        std::string present;
    };
    // The first route answers the range request with status 500. The second announces 1000 bytes
    // while 2000 are on disk, so the present file cannot be the start of the served one.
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
    // Relies on nothing listening on port 9 of the loopback address.
    EXPECT_THROW(http::download_largefile(QStringLiteral("http://127.0.0.1:9/x.mp4"), target), core::Error);
    EXPECT_FALSE(QFile::exists(target));
}

// A loopback server that answers each request with the raw reply its script gives, then closes the
// connection: it can say what no well-behaved server says.
class ScriptedServer {
  public:
    using Script = std::function<std::string(const std::string& request)>;

    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so bind takes a free one. getsockname then writes the chosen port back
        // into the same struct, where port_ is read from.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        // Started last, because serve() uses the listening socket at once.
        thread_ = std::thread([this] { serve(); });
    }
    // The flag has to be set before the join, or serve() would never return. The socket is closed
    // after the join, so the thread does not poll a closed descriptor.
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/video.mp4").arg(port_); }

  private:
    // Handles one connection at a time: reads the request head, sends the script's reply and
    // closes. For a reply without Content-Length, closing the connection is what marks the end of
    // the body.
    void serve() {
        while (!stop_) {
            // The wait ends after 50 ms even if no client comes, so stop_ is looked at again and
            // the destructor can finish.
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // A request head may arrive in several pieces. Reading stops at the blank line that
            // ends it, so a request body would not be waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const std::string reply = script_(request);
            for (std::size_t sent = 0; sent < reply.size();) {
                // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a
                // client that has already hung up into an error return; otherwise SIGPIPE would
                // end the test process.
                const ssize_t put = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (put <= 0) break;
                sent += static_cast<std::size_t>(put);
            }
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    // Written by the test thread and read by the server thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Servers that announce 1000 bytes and then answer the request for the rest (from byte 500) wrongly: each
// is an error, nothing past the announced size reaches the file, and what was already there (and any
// true part that arrived) stays for the next attempt.
TEST(DownloadLyingServerTest, RepliesThatBreakTheAnnouncementAreErrorsWithoutACorruptFile) {
    // Longer than the announced 1000 bytes, so the replies that run past the announcement carry
    // real content too.
    const std::string content = make_content(6000);
    const std::string announce = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + content.substr(0, 1000);
    struct Case {
        const char* name;
        std::string range_reply;
        std::size_t kept;
    };
    // kept is the 500 bytes already there plus the correct bytes accepted. The first reply sends
    // 5500 bytes, of which 500 fit the announcement, so 1000 remain. The last sends 200 and
    // closes, which leaves 700. The others are refused for their headers, so the file stays at
    // 500.
    const Case cases[] = {
        {"longer than announced",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/1000\r\n\r\n" + content.substr(500),
         1000},
        {"whole body longer than announced",
         "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + content.substr(0, 5000), 500},
        {"range from byte 0",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-999/1000\r\n\r\n" + content.substr(0, 1000),
         500},
        {"range without Content-Range", "HTTP/1.1 206 Partial Content\r\n\r\n" + content.substr(500, 500),
         500},
        {"range to another total",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/5000\r\n\r\n" +
             content.substr(500, 500),
         500},
        {"closed early without a length",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/1000\r\n\r\n" +
             content.substr(500, 200),
         700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](const std::string& request) {
            // The Range header tells the second request from the size request. The search is
            // case-sensitive and so depends on how the client spells the header.
            return request.find("\r\nRange: ") == std::string::npos ? announce : c.range_reply;
        });
        QTemporaryDir dir;
        const QString target = dir.path() + QStringLiteral("/video.mp4");
        QFile partial(target);
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        partial.write(content.data(), 500);
        // The 500 bytes have to reach the disk before the download looks at the file size; until
        // then they may sit in the QFile buffer.
        partial.close();
        test_support::CapturedOutput output;

        EXPECT_THROW(http::download_largefile(server.url(), target), core::Error);

        EXPECT_TRUE(test_support::read_bytes(target).toStdString() == content.substr(0, c.kept));
        // Even a reply longer than announced must not push the bar past full.
        for (const Update& u : updates_in(output.text())) EXPECT_LE(u.percent, 100);
    }
}

// A transfer that breaks off leaves the file that was there before.
TEST(DownloadFileTest, ABrokenTransferKeepsTheOldFile) {
    ScriptedServer server([](const std::string&) {
        // Announces 100,000 bytes but delivers 1000 before the connection closes, which the client
        // must see as a broken transfer.
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n") + std::string(1000, 'n');
    });
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/music.mp3");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old music");
    old.close();

    EXPECT_THROW(http::download_file(server.url(), target), core::Error);

    EXPECT_EQ(test_support::read_bytes(target), QByteArray("old music"));
    // The old file is also the only visible one in the folder, so nothing half-written is left
    // beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"music.mp3"});
}

}  // namespace
