/*
 * Checks how the music catalogue is fetched from the service and merged into the local table. A
 * local HTTP server plays the service: a test sets the reply, calls refresh_music and reads the
 * table back through rows(). Good replies add or update rows by id, while a reported failure or a
 * broken reply must leave the table as it was. The server handles requests on its own threads, so
 * the reply and the recorded request are shared under a mutex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "core/error.h"
#include "store/db.h"
#include "store/music_api.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"

namespace {

// Path and duration follow from the id, so piece 7 has //cdn.example/7.mp3 and duration 107. The
// name goes into the JSON unescaped and must not hold quotes or backslashes.
std::string piece(int id, const std::string& name) {
    return R"({"music_id":)" + std::to_string(id) + R"(,"music_name":")" + name +
           R"(","music_third_url":"https://music.example/)" + std::to_string(id) +
           R"(","music_logo":"https://img.example/l.jpg","music_path":"//cdn.example/)" + std::to_string(id) +
           R"(.mp3","music_duration":)" + std::to_string(100 + id) + "}";
}

// The caller puts the commas between entries.
std::string catalogue(const std::string& entries) {
    return R"({"status":"success","errmsg":"","data":{"musicData":[)" + entries + "]}}";
}

// The service stand-in: answers /api/musicData with the reply the test sets and remembers the request.
class MusicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler is registered before the server starts. The server's address is written to
        // the hosts setting afterwards, so that the program's requests come here.
        server_.server().Post("/api/musicData", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++requests_;
            body_ = req.body;
            user_agent_ = req.get_header_value("User-Agent");
            res.set_content(reply_, "application/json");
        });
        server_.start();
        app_.write_hosts(server_.base());
    }

    void set_reply(const std::string& reply) {
        std::lock_guard lock(mutex_);
        reply_ = reply;
    }

    // Rows as "id name path duration", sorted by id.
    static std::vector<std::string> rows() {
        std::vector<MusicRecord> records = store::db_music_datalist();
        std::sort(records.begin(), records.end(), [](auto& a, auto& b) { return a.music_id < b.music_id; });
        std::vector<std::string> out;
        for (const MusicRecord& r : records)
            out.push_back(std::to_string(r.music_id) + " " + r.music_name.toStdString() + " " +
                          r.music_path.toStdString() + " " + std::to_string(r.music_duration));
        return out;
    }

    test_support::TestAppDir app_;
    test_support::LoopbackServer server_;
    std::mutex mutex_;
    std::string reply_;
    int requests_ = 0;
    std::string body_;
    std::string user_agent_;
};

TEST_F(MusicTest, MergesTheCatalogueOneRowPerIdKeepingDroppedPieces) {
    set_reply(catalogue(piece(1, "夏日") + "," + piece(2, "晨光")));
    store::refresh_music();
    // The same reply a second time must not add rows.
    store::refresh_music();
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"1 夏日 //cdn.example/1.mp3 101", "2 晨光 //cdn.example/2.mp3 102"}));

    // This reply renames piece 1, leaves out 2 and adds 3. The row for 2 has to survive.
    set_reply(catalogue(piece(1, "夏日新版") + "," + piece(3, "夜曲")));
    store::refresh_music();
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"1 夏日新版 //cdn.example/1.mp3 101",
                                        "2 晨光 //cdn.example/2.mp3 102", "3 夜曲 //cdn.example/3.mp3 103"}));

    // Taken only after the last refresh. The handler needs the same mutex, so holding it during a
    // request would keep the reply from being sent.
    std::lock_guard lock(mutex_);
    EXPECT_EQ(requests_, 3);
    EXPECT_EQ(body_, "");
    EXPECT_NE(user_agent_.find("Chrome/70.0.3538.110"), std::string::npos);
}

TEST_F(MusicTest, AFailedStatusPrintsItsMessageBareAndLeavesTheTable) {
    set_reply(catalogue(piece(7, "旧曲")));
    store::refresh_music();
    set_reply(R"({"status":"failed","errmsg":"服务维护中"})");
    // Capturing starts after the table is filled, so the output holds just the two failing calls
    // below. Each prints the service's message once, and neither throws.
    test_support::CapturedOutput output;

    EXPECT_FALSE(store::api_music_datalist().has_value());
    store::refresh_music();

    EXPECT_EQ(output.lines(), (QStringList{QStringLiteral("服务维护中"), QStringLiteral("服务维护中")}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"7 旧曲 //cdn.example/7.mp3 107"}));
}

TEST_F(MusicTest, BrokenRepliesAndAnUnreachableServiceLeaveTheTableAndThrowWithTheirStack) {
    set_reply(catalogue(piece(7, "旧曲")));
    store::refresh_music();
    struct Case {
        const char* name;
        std::string reply;
    };
    // In the entry case a complete piece 8 comes before the faulty piece 9. Since 8 must not turn
    // up in the table either, a reply counts as a whole or not at all.
    const Case cases[] = {
        {"not json", "<html>502 Bad Gateway</html>"},
        {"no data", R"({"status":"success"})"},
        {"no musicData", R"({"status":"success","data":{}})"},
        {"musicData not a list", R"({"status":"success","data":{"musicData":{"a":1}}})"},
        {"entry without music_path",
         catalogue(piece(8, "新曲") +
                   R"(,{"music_id":9,"music_name":"x","music_third_url":"","music_logo":"",)"
                   R"("music_duration":1})")},
        {"unreachable", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the address for the rest of the test, so this case has to stay last.
        if (std::string(c.name) == "unreachable") app_.write_hosts(QStringLiteral("http://127.0.0.1:9"));
        set_reply(c.reply);
        try {
            store::refresh_music();
            // Records the failure without leaving the test, so the table check and the remaining
            // cases still run.
            ADD_FAILURE() << "no error";
        } catch (const core::Error& failure) {
            EXPECT_FALSE(failure.trace().empty());
        }
        EXPECT_EQ(rows(), (std::vector<std::string>{"7 旧曲 //cdn.example/7.mp3 107"}));
    }
}

}  // namespace
