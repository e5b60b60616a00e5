#include "browser/wire_client.h"

#include <gtest/gtest.h>

#include "browser/webdriver_error.h"
#include "support/loopback_server.h"

namespace {

// A remote end that answers with far more than any WebDriver reply holds is refused before it fills memory.
TEST(WireClient, AHugeReplyIsRefusedAndAnOrdinaryOneRead) {
    constexpr std::size_t kPiece = 1024 * 1024;
    test_support::LoopbackServer grid;
    grid.server().Get("/status", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"value": {"ready": true}})", "application/json");
    });
    // 1 GiB of garbage, streamed: only what the client takes is ever made.
    grid.server().Get("/session", [](const httplib::Request&, httplib::Response& res) {
        auto sent = std::make_shared<std::size_t>(0);
        res.set_chunked_content_provider("application/json", [sent](std::size_t, httplib::DataSink& sink) {
            const std::string piece(kPiece, 'x');
            if (*sent >= 1024 * kPiece || !sink.write(piece.data(), piece.size())) return false;
            *sent += kPiece;
            return true;
        });
    });
    grid.start();
    browser::WireClient client("http://127.0.0.1:" + std::to_string(grid.port()));
    EXPECT_TRUE(client.get("/status").value("ready", false));
    try {
        client.get("/session");
        ADD_FAILURE() << "the huge reply was read";
    } catch (const browser::WebDriverError& error) {
        EXPECT_NE(std::string(error.what()).find("larger than 16 MB"), std::string::npos) << error.what();
    }
}

}  // namespace
