/*
 * Checks gather::Baidu against a local HaokanSite whose address SetUp writes to the hosts file, so
 * the gatherer's requests end up there. The listing tests register numbered JSON pages and then
 * compare the gathered records, the requests the site saw and the console lines. The single video
 * tests serve an HTML page with its data in a script and look at the stream chosen and the fields
 * filled in. A broken listing reply ends the listing with what was read so far, while a video page
 * without usable state throws.
 */
#include "gather/baidu.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/pause.h"
#include "sites/haokan_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_print.h"

namespace {

using nlohmann::json;

// One listing entry. The title carries the suffix _好看视频 so that the listing test can see it cut
// off: 好看a1_好看视频 must come back as 好看a1.
json result(const std::string& vid) {
    return {{"content",
             {{"vid", vid},
              {"title", "好看" + vid + "_好看视频"},
              {"video_short_url", "https://haokan.baidu.com/v?vid=" + vid},
              {"poster", "https://img/" + vid},
              {"duration", "03:25"}}}};
}

// Takes has_more as json rather than int, so a case can pass the number 1 or the text "1" and get
// exactly that type in the reply.
std::string listing(const json& has_more, const json& results) {
    return json{{"baijia/listall", {{"data", {{"has_more", has_more}, {"results", results}}}}}}.dump();
}

// A video page with its state assigned inside a script. The semicolon, five spaces and
// document.querySelector after the object also stand in the "nometa" page below; keep the two
// alike, so that those tests differ only in the state itself.
std::string page_with(const json& clarities) {
    const json state = {{"curVideoMeta",
                         {{"id", "88"},
                          {"title", "标题_好看视频"},
                          {"poster", "https://img/88"},
                          {"publish_time", "2020年05月01日"},
                          {"clarityUrl", clarities}}}};
    return "<html><script>window.__PRELOADED_STATE__ = " + state.dump() +
           ";     document.querySelector('body').x = 1;</script></html>";
}

// The random number in the address tells apart two entries with the same key; without it the "sd
// sd" case could not show which of the two was taken. Expected values are read back from the
// entry, so the number itself never matters.
json clarity(const char* key) {
    return {{"key", key}, {"url", std::string("https://v/") + key + "?n=" + std::to_string(std::rand())}};
}

// GoogleTest builds this fixture anew for each test, so requests and pages do not carry over. The
// pause scale outlives the fixture, which is why TearDown sets it back to 1. The site is started
// before its base address is written to the hosts file.
class HaokanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        site.start();
        app.write_hosts(site.base());
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    test_support::TestAppDir app{false};
    sites::HaokanSite site;
    gather::Baidu baidu;
};

// Page 1 says has_more 1 and page 2 says 0, so two requests are made although 100 pages were
// allowed.
TEST_F(HaokanTest, ListingFollowsHasMoreAndSendsTheBodyAsWritten) {
    site.set_listing_page(1, listing(1, json::array({result("a1"), result("a2")})));
    site.set_listing_page(2, listing(0, json::array({result("a3")})));
    QStringList messages;
    std::vector<gather::GatheredVideo> videos;
    {
        // The block ends the capture before the assertions run, so the messages have to be copied
        // out inside it.
        test_support::CapturedOutput output;
        videos = baidu.get_author_videos(QStringLiteral("1649"), 100);
        messages = output.messages();
    }

    ASSERT_EQ(videos.size(), 3u);
    const auto requests = site.seen_at("/haokan/api");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/haokan/api?cmd=baijia/listall&log=vhk");
    // The body is one field, baijia/listall, whose value is itself an encoded query: each inner =
    // is %3D and each inner & is %26. _skip holds the page number and not a record offset, so the
    // second request has _skip 2 and not 30.
    EXPECT_EQ(requests[0].body,
              "baijia%2Flistall=method%3Dget%26app_id%3D1649%26_skip%3D1%26_limit%3D30%26video_type%3Dmedia"
              "%26sort_type%3Dsort_by_time");
    EXPECT_EQ(requests[0].content_type, "");
    EXPECT_NE(requests[1].body.find("_skip%3D2%26"), std::string::npos);
    const gather::GatheredVideo& first = videos.front();
    EXPECT_EQ(first.third_id, QStringLiteral("a1"));
    EXPECT_EQ(first.title, QStringLiteral("好看a1"));
    EXPECT_EQ(first.source, QStringLiteral("haokan"));
    EXPECT_EQ(first.source_url, QStringLiteral("https://haokan.baidu.com/v?vid=a1"));
    EXPECT_EQ(first.image_url, QStringLiteral("https://img/a1"));
    EXPECT_EQ(first.video_duration, QStringLiteral("03:25"));
    // The vid goes to third_id and not to video_id, and a listing entry has no publish time, so
    // both of these fields stay empty.
    EXPECT_TRUE(first.video_id.isEmpty());
    EXPECT_TRUE(first.publish_at.isEmpty());
    EXPECT_EQ(videos[2].third_id, QStringLiteral("a3"));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("正在读取第1页数据"), QStringLiteral("正在读取第2页数据"),
                                     QStringLiteral("百度好看成功读取3条视频")}));
}

// The id is encoded twice, the separators once. The & in the id becomes %26 and then %2526, and =
// becomes %3D and then %253D, while the real separator before _skip stays %26. With a single
// encoding the id could bring its own _limit into the inner query.
TEST_F(HaokanTest, AuthorIdCannotAddFieldsToTheBody) {
    baidu.get_author_videos(QStringLiteral("1&_limit=999"), 1);
    EXPECT_NE(site.seen_at("/haokan/api").at(0).body.find("app_id%3D1%2526_limit%253D999%26_skip"),
              std::string::npos);
}

// Page 1 gives two records in every case, and the second page decides how the listing ends.
// Records already read are kept after a bad reply: "not JSON" and "no data" both end with 2
// records, 2 requests and a failure line. A has_more of "1" as text does not count as more, so b1
// is still taken, making 3 records, and page 3 is not asked for.
TEST_F(HaokanTest, PageLimitsAndBrokenRepliesEndTheListing) {
    struct Case {
        const char* name;
        std::string second_page;
        int max_page;
        std::size_t records;
        std::size_t requests;
        bool failure_line;
    };
    const std::vector<Case> cases = {
        {"one page asked", listing(0, json::array({result("b1")})), 1, 2, 1, false},
        {"not JSON", "<html>busy</html>", 5, 2, 2, true},
        {"no data", R"({"baijia/listall":{"errno":1}})", 5, 2, 2, true},
        {"has_more as text", listing("1", json::array({result("b1")})), 5, 3, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A site for each case starts the request count at zero; the fixture's own site stays
        // unused here.
        sites::HaokanSite own;
        own.set_listing_page(1, listing(1, json::array({result("a1"), result("a2")})));
        own.set_listing_page(2, c.second_page);
        // Present in every case so that a listing which wrongly went on would show up as an extra
        // record and a third request.
        own.set_listing_page(3, listing(0, json::array({result("c1")})));
        own.start();
        app.write_hosts(own.base());
        QStringList messages;
        std::size_t records = 0;
        {
            test_support::CapturedOutput output;
            records = baidu.get_author_videos(QStringLiteral("1"), c.max_page).size();
            messages = output.messages();
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(own.seen_at("/haokan/api").size(), c.requests);
        EXPECT_EQ(messages.contains(QStringLiteral("百度好看第2页数据读取失败")), c.failure_line);
        // The closing count is the last line even after a failed page, and it counts the records
        // kept.
        EXPECT_EQ(messages.last(), QStringLiteral("百度好看成功读取%1条视频").arg(c.records));
    }
}

// Pins the choice of stream: hd and sc rank equally and the first of them wins, so in ld, sc, hd
// the sc at index 1 is taken. Without either, the last sd wins, which is index 1 for sd, sd. Other
// keys, ld and 1080p here, are not taken, and the video is then returned with an empty address.
TEST_F(HaokanTest, SingleVideoTakesTheBestStream) {
    struct Case {
        const char* name;
        json clarities;
        int chosen;  // index of the entry whose address is taken, -1 for none
    };
    const std::vector<Case> cases = {
        {"sd hd sc", json::array({clarity("sd"), clarity("hd"), clarity("sc")}), 1},
        {"sc before hd", json::array({clarity("ld"), clarity("sc"), clarity("hd")}), 1},
        {"sd sd", json::array({clarity("sd"), clarity("sd")}), 1},
        {"sd ld", json::array({clarity("sd"), clarity("ld")}), 0},
        {"none of them", json::array({clarity("ld"), clarity("1080p")}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.set_video_page("x", page_with(c.clarities));
        const auto videos = baidu.get_video(site.base() + QStringLiteral("/v/x"));
        ASSERT_EQ(videos.size(), 1u);
        const QString expected =
            c.chosen < 0 ? QString()
                         : QString::fromStdString(c.clarities[c.chosen]["url"].get<std::string>());
        EXPECT_EQ(videos[0].video_src, expected);
    }
    // The page still holds the last case, the one with no usable stream, so this also shows that
    // the other fields are filled without one. Unlike in the listing, the title keeps its suffix
    // and the date stays as the page writes it.
    const gather::GatheredVideo video = baidu.get_video(site.base() + QStringLiteral("/v/x")).at(0);
    EXPECT_EQ(video.third_id, QStringLiteral("88"));
    EXPECT_EQ(video.title, QStringLiteral("标题_好看视频"));
    EXPECT_EQ(video.source, QStringLiteral("haokan"));
    EXPECT_EQ(video.source_url, site.base() + QStringLiteral("/v/x"));
    EXPECT_EQ(video.image_url, QStringLiteral("https://img/88"));
    EXPECT_EQ(video.publish_at, QStringLiteral("2020年05月01日"));
}

// The first page has no state at all, the second has a state object without curVideoMeta. Both
// must end in core::Error and not in an empty list or a JSON exception.
TEST_F(HaokanTest, SingleVideoPageWithoutStateIsAnError) {
    site.set_video_page("plain", "<html><body>no state</body></html>");
    site.set_video_page(
        "nometa", "<script>window.__PRELOADED_STATE__ = {};     document.querySelector('body')</script>");
    EXPECT_THROW(baidu.get_video(site.base() + QStringLiteral("/v/plain")), core::Error);
    EXPECT_THROW(baidu.get_video(site.base() + QStringLiteral("/v/nometa")), core::Error);
}

}  // namespace
