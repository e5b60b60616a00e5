/*
 * Checks the HTTP helpers against loopback servers: the headers and bodies they send, how replies
 * are decoded, and which failures become core::Error. HttpTest keeps the last request a recording
 * route received, and the tests compare it after the helper has returned. GET and POST differ on
 * purpose in the expectations: they send different default agents and decode text differently. The
 * later tests use servers of their own for the size cap and for a certificate that must be
 * refused.
 */
#include "core/http.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/constants.h"
#include "core/curl_request.h"
#include "core/error.h"
#include "support/app_dir.h"
#include "support/loopback_server.h"

namespace {

// The agent a POST carries when the caller names none. It is spelled out here, so a change to the
// one in use shows up as a failure.
const std::string kPostAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/70.0.3538.110 "
    "Safari/537.36";
// "你好" in GBK.
const std::string kGbkHello = "\xc4\xe3\xba\xc3";
// Relies on nothing listening on port 9 of the loopback address.
const QString kUnreachable = QStringLiteral("http://127.0.0.1:9/x");

// A copy of the request fields under test, since the request object belongs to the handler.
struct Received {
    std::string method;
    std::string path;
    std::string body;
    std::string content_type;
    std::string user_agent;
    // Tells a replaced header from one sent twice, which the value alone would not show.
    std::size_t user_agent_count = 0;
    // An absent header and an empty one both read as an empty string, so presence is kept
    // separately.
    bool has_content_type = false;
};

// A loopback site that answers fixed routes and remembers the last request.
class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& server = server_.server();
        server.Get("/json", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(R"({"name":"头条","n":1})", "application/json");
        });
        server.Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("/json");
        });
        // Does not record, so last() still shows an earlier request after this route was asked.
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(R"({"error":"gone"})", "application/json");
        });
        server.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<p>" + kGbkHello + "</p>", "text/html; charset=gbk");
        });
        server.Get("/not-json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html></html>", "text/html");
        });
        server.Post("/post", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(R"({"ok":true})", "application/json");
        });
        server.Post("/post-gbk-declared", [](const httplib::Request&, httplib::Response& res) {
            // The charset is quoted and in capitals, so the name has to be unquoted and matched in
            // any case.
            res.set_content("{\"msg\":\"" + kGbkHello + "\"}", "application/json; charset=\"GBK\"");
        });
        server.Post("/post-latin1-declared", [](const httplib::Request&, httplib::Response& res) {
            // The body goes out as UTF-8 whatever the header says: é is the two bytes C3 A9, which
            // Latin-1 reads as Ã and ©.
            res.set_content(R"({"msg":"é"})", "application/json; charset=ISO-8859-1");
        });
        server.Post("/post-gbk-undeclared", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"msg\":\"" + kGbkHello + "\"}", "application/json");
        });
        server.Post("/post-utf8-undeclared", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"msg":"你好"})", "application/json");
        });
        server.Get("/file.bin", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
            // The length is given because the data starts with a NUL byte, where a plain C string
            // would end.
            res.set_content(std::string("\0\x01\x02not found", 12), "application/octet-stream");
        });
        server.Get("/file-redirect",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file.bin"); });
        // httplib answers HEAD through the GET routes.
        server.Get("/short", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 302;
            res.set_header("Location", "https://www.iesdouyin.com/share/video/123/?region=CN");
        });
        // Answers without a Location header, which makes get_real_location return its input.
        server.Get("/plain", [this](const httplib::Request& req, httplib::Response&) { record(req); });
        server.Get("/target", [this](const httplib::Request& req, httplib::Response&) {
            record(req);
            ++followed_;
        });
        server_.start();
    }

    void record(const httplib::Request& req) {
        // Handlers run on httplib's threads while the test thread reads last_. Each recorded
        // request overwrites the one before.
        std::lock_guard lock(mutex_);
        last_ = {req.method,
                 req.path,
                 req.body,
                 req.get_header_value("Content-Type"),
                 req.get_header_value("User-Agent"),
                 req.get_header_value_count("User-Agent"),
                 req.has_header("Content-Type")};
    }

    Received last() {
        std::lock_guard lock(mutex_);
        // Returns a copy, so a caller's value does not change when another request comes in.
        return last_;
    }

    QString url(const char* path) const { return server_.base() + QLatin1String(path); }

    test_support::LoopbackServer server_;
    std::mutex mutex_;
    Received last_;
    std::atomic<int> followed_ = 0;
};

TEST_F(HttpTest, GetFollowsRedirectsAndParsesJsonWhateverTheStatus) {
    const auto reply = http::request_get_json(url("/redirect"));
    EXPECT_EQ(reply["name"], "头条");
    // /redirect was recorded first and then overwritten, so this path proves that the redirect was
    // followed.
    EXPECT_EQ(last().path, "/json");
    EXPECT_EQ(http::request_get_json(url("/missing"))["error"], "gone");
    // The reply arrives with status 200; it is the parsing that fails, and it has to surface as
    // core::Error.
    EXPECT_THROW(http::request_get_json(url("/not-json")), core::Error);
}

TEST_F(HttpTest, GetSendsTheDesktopAgentUnlessTheCallerGivesOne) {
    http::request_get_text(url("/json"));
    EXPECT_EQ(last().user_agent, config::UserAgentPc.toStdString());
    // Header names ignore case, so the lower-case name has to displace the default agent. The
    // count of 1 shows that both were not sent.
    http::request_get_text(url("/json"), {{"user-agent", "Own/1.0"}});
    EXPECT_EQ(last().user_agent, "Own/1.0");
    EXPECT_EQ(last().user_agent_count, 1u);
}

// The page declares its charset as GBK, yet a GET reads the bytes as UTF-8 and puts U+FFFD for
// what is invalid. A POST reply, in contrast, is decoded by its charset.
TEST_F(HttpTest, GetReadsAGbkPageAsUtf8WithReplacement) {
    const QString text = http::request_get_text(url("/gbk"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<p>")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("</p>")));
    EXPECT_TRUE(text.contains(QChar::ReplacementCharacter));
    EXPECT_FALSE(text.contains(QStringLiteral("你好")));
}

TEST_F(HttpTest, PostSendsFormsEncodedAndReadyBodiesUnchanged) {
    struct Case {
        const char* name;
        http::PostBody body;
        std::string expected_body;
        bool has_content_type;
        std::string content_type;
    };
    // The type of the body decides: form fields are encoded and get a Content-Type, even when
    // there are none, while a string is sent as it is without one. In "x y&z=你" the space becomes
    // %20, not a plus sign, & becomes %26, = becomes %3D, and 你 becomes its three UTF-8 bytes.
    const Case cases[] = {
        {"empty form", http::FormFields{}, "", true, "application/x-www-form-urlencoded"},
        {"form", http::FormFields{{"a", "1"}, {"q", "x y&z=你"}}, "a=1&q=x%20y%26z%3D%E4%BD%A0", true,
         "application/x-www-form-urlencoded"},
        {"ready body", std::string(R"({"k":"v"})"), R"({"k":"v"})", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(http::request_post(url("/post"), c.body)["ok"], true);
        const Received got = last();
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.body, c.expected_body);
        EXPECT_EQ(got.has_content_type, c.has_content_type);
        EXPECT_EQ(got.content_type, c.content_type);
        EXPECT_EQ(got.user_agent, kPostAgent);
    }
    // Headers from the caller replace the default agent and supply the Content-Type that a ready
    // body lacks.
    http::request_post(url("/post"), std::string("x"),
                       {{"User-Agent", "Own/2.0"}, {"Content-Type", "text/plain"}});
    EXPECT_EQ(last().user_agent, "Own/2.0");
    EXPECT_EQ(last().content_type, "text/plain");
}

TEST_F(HttpTest, PostDecodesTheReplyByItsCharsetOrByDetection) {
    // The last two replies name no charset, so the bytes themselves have to show whether they are
    // GBK or UTF-8.
    const std::pair<const char*, std::string> cases[] = {
        {"/post-gbk-declared", "你好"},
        // A declared charset wins over what the bytes look like: UTF-8 "é" read as Latin-1.
        {"/post-latin1-declared", "Ã©"},
        {"/post-gbk-undeclared", "你好"},
        {"/post-utf8-undeclared", "你好"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(http::request_post(url(path))["msg"], expected);
    }
}

TEST_F(HttpTest, DownloadFileWritesWhatTheServerReturnsOverTheOldFile) {
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/f.bin");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the 12 bytes that replace it, so a leftover tail would be noticed.
    old.write(QByteArray(100, 'o'));
    old.close();

    // "//host/path" is fetched over plain http; redirects are followed and the status ignored.
    const QString schemeless = url("/file-redirect").mid(QStringLiteral("http:").size());
    ASSERT_TRUE(schemeless.startsWith(QStringLiteral("//")));
    http::download_file(schemeless, target, {{"Referer", "https://www.ixigua.com/"}});

    EXPECT_EQ(test_support::read_bytes(target), QByteArray("\0\x01\x02not found", 12));
    EXPECT_EQ(last().path, "/file.bin");
    // Unlike the GET and POST helpers, a download adds no agent of its own.
    EXPECT_EQ(last().user_agent_count, 0u);
}

TEST_F(HttpTest, GetRealLocationReadsLocationWithoutFollowingIt) {
    EXPECT_EQ(http::get_real_location(url("/short")),
              QStringLiteral("https://www.iesdouyin.com/share/video/123/?region=CN"));
    // HEAD is enough to read the Location header, and no reply body is transferred.
    EXPECT_EQ(last().method, "HEAD");
    EXPECT_EQ(last().user_agent_count, 0u);
    http::get_real_location(url("/short"), {{"User-Agent", "Mobile/1"}});
    EXPECT_EQ(last().user_agent, "Mobile/1");
    EXPECT_EQ(followed_, 0);
}

TEST_F(HttpTest, GetRealLocationFallsBackToItsInput) {
    EXPECT_EQ(http::get_real_location(url("/plain")), url("/plain"));
    EXPECT_EQ(last().method, "HEAD");
    // A failed connection also gives the input back, where the other helpers throw.
    EXPECT_EQ(http::get_real_location(kUnreachable), kUnreachable);
}

TEST(HttpFailureTest, TransportFailuresAreErrors) {
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/f.bin");
    EXPECT_THROW(http::request_get_text(kUnreachable), core::Error);
    EXPECT_THROW(http::request_get_json(kUnreachable), core::Error);
    EXPECT_THROW(http::request_post(kUnreachable), core::Error);
    EXPECT_THROW(http::download_file(kUnreachable, target), core::Error);
    // A download that never connected must not leave an empty file.
    EXPECT_FALSE(QFile::exists(target));
}

// Whatever is read into memory stops at the cap with a clear error; a streamed download has none.
TEST(HttpLimitTest, RepliesKeptInMemoryAreCappedAndDownloadsAreNot) {
    test_support::LoopbackServer site;
    // One byte past the cap. The text is also invalid JSON, so the message checked below has to
    // come from the cap and not from the parser.
    const std::string big(http::kMaxBodyBytes + 1, '[');
    const auto serve_big = [&big](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/json");
    };
    site.server().Get("/big", serve_big);
    site.server().Post("/big", serve_big);
    site.server().Get("/fits", [](const httplib::Request&, httplib::Response& res) {
        // The spaces and the two braces add up to exactly the cap, which is still accepted.
        // Leading white space is valid JSON, so the result is an empty object.
        res.set_content(std::string(http::kMaxBodyBytes - 2, ' ') + "{}", "application/json");
    });
    site.start();
    const QString url = site.base() + QStringLiteral("/big");
    const std::vector<std::function<void()>> kept = {
        [&] { http::request_get_text(url); },
        [&] { http::request_get_json(url); },
        [&] { http::request_post(url); },
    };
    for (const auto& read : kept) {
        try {
            read();
            ADD_FAILURE() << "a reply past the cap was read";
        } catch (const core::Error& error) {
            // The message is checked as well, because any other failure would also arrive as a
            // core::Error.
            EXPECT_NE(std::string(error.what()).find("larger than 8 MB"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(http::request_get_json(site.base() + QStringLiteral("/fits")), nlohmann::json::object());

    QTemporaryDir dir;
    http::download_file(url, dir.filePath(QStringLiteral("big.json")));
    // The same reply that was refused above is written to disk in full, one byte past the cap.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("big.json"))).size(), qint64(big.size()));
}

// An HTTPS server with a throw-away self-signed certificate.
class SelfSignedServer {
  public:
    SelfSignedServer() {
        const QString cert = dir_.path() + QStringLiteral("/cert.pem");
        const QString key = dir_.path() + QStringLiteral("/key.pem");
        const int made = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (made != 0) throw std::runtime_error("openssl could not make a certificate");
        server_ = std::make_unique<httplib::SSLServer>(cert.toLocal8Bit().constData(),
                                                       key.toLocal8Bit().constData());
        server_->Get("/json", [this](const httplib::Request&, httplib::Response& res) {
            ++served_;
            res.set_content(R"({"ok":true})", "application/json");
        });
        server_->Post("/json", [this](const httplib::Request&, httplib::Response& res) {
            ++served_;
            res.set_content(R"({"ok":true})", "application/json");
        });
        // Binding comes first so that the port is known before the thread starts to listen. The
        // constructor then waits until the server runs, so url() can be used as soon as the object
        // exists.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SelfSignedServer() {
        // stop() makes listen_after_bind return; without it the join would wait forever.
        server_->stop();
        thread_.join();
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/json").arg(port_); }
    int served() const { return served_; }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    // Raised on the server's threads and read by the test.
    std::atomic<int> served_ = 0;
};

TEST(HttpsTest, ASelfSignedCertificateIsRefused) {
    SelfSignedServer server;
    try {
        http::request_get_json(server.url());
        ADD_FAILURE() << "the self-signed server was trusted";
    } catch (const core::Error& error) {
        // A refused connection would be a core::Error too, so the message has to name the
        // certificate.
        EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
    }
    EXPECT_THROW(http::request_post(server.url()), core::Error);
    // Neither request reached a handler: the connection was given up during the TLS handshake,
    // before any request was sent.
    EXPECT_EQ(server.served(), 0);
}

}  // namespace
