#include "gather/toutiao.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error.h"
#include "core/files.h"
#include "core/pause.h"
#include "sites/xigua_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_print.h"

namespace {

using nlohmann::json;

// Builds one feed entry whose image address and video id both derive from group_id, so group 2
// gives "v2" and an image ending in "pgc-image/2". A record can thus be traced back to its
// element.
json element(std::int64_t group_id, const char* title, std::int64_t behot_time) {
    json item = {{"group_id", group_id},
                 {"behot_time", behot_time},
                 {"middle_image", {{"url", "https://p3.img/list/pgc-image/" + std::to_string(group_id)}}},
                 {"video_detail_info", {{"video_id", "v" + std::to_string(group_id)}}},
                 {"publish_time", 1589000000},
                 {"video_duration", 61}};
    // A null title leaves the key out altogether rather than storing a JSON null.
    if (title) item["title"] = title;
    return item;
}

std::string feed(const json& elements, const char* message = "success") {
    return json{{"message", message}, {"data", elements}}.dump();
}

class XiguaTest : public ::testing::Test {
  protected:
    // The pause scale is set through a free function and outlives the fixture object, hence the
    // reset to 1 in TearDown. The site is started before its base address is written to the hosts.
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        site.start();
        app.write_hosts(site.base());
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    // Gives the full targets with their query strings, so a test can check the cursor and the
    // escaping of the user id together.
    std::vector<std::string> cursors() const {
        std::vector<std::string> sent;
        for (const sites::Seen& request : site.seen_at("/video/app/user/home/"))
            sent.push_back(request.target);
        return sent;
    }

    test_support::TestAppDir app{false};
    sites::XiguaSite site;
    gather::Toutiao toutiao;
};

TEST_F(XiguaTest, FeedIsPagedByTheCursorOfTheLastTitledElement) {
    // The last element has no title, so it yields no record and its time of 70 is not used. The
    // next cursor is 80, from the second element.
    site.set_feed_page("0", feed(json::array({element(6812345678901234567, "第一", 100),
                                              element(2, "第二", 80), element(3, nullptr, 70)})));
    site.set_feed_page("80", feed(json::array({element(4, "第四", 60)})));
    QStringList messages;
    std::vector<gather::GatheredVideo> videos;
    {
        test_support::CapturedOutput output;
        // The "&" in the user id has to arrive as "%26", otherwise it would split the query and
        // cut the id short.
        videos = toutiao.get_author_videos(QStringLiteral("u&1"), 3);
        messages = output.messages();
    }

    ASSERT_EQ(videos.size(), 3u);
    EXPECT_EQ(cursors(),
              (std::vector<std::string>{"/video/app/user/home/?to_user_id=u%261&max_behot_time=0",
                                        "/video/app/user/home/?to_user_id=u%261&max_behot_time=80",
                                        "/video/app/user/home/?to_user_id=u%261&max_behot_time=60"}));
    const gather::GatheredVideo& first = videos.front();
    // This id is above 2^53, so a trip through a double would change its last digits.
    EXPECT_EQ(first.third_id, QStringLiteral("6812345678901234567"));
    EXPECT_EQ(first.title, QStringLiteral("第一"));
    EXPECT_EQ(first.source, QStringLiteral("toutiao"));
    EXPECT_EQ(first.source_url, site.base() + QStringLiteral("/a6812345678901234567"));
    // The size is inserted after "list/" in the address the feed gave.
    EXPECT_EQ(first.image_url, QStringLiteral("https://p3.img/list/1280x720/pgc-image/6812345678901234567"));
    EXPECT_EQ(first.video_id, QStringLiteral("v6812345678901234567"));
    EXPECT_EQ(first.publish_at, files::date(QStringLiteral("%Y-%m-%d %H:%M:%S"), 1589000000));
    EXPECT_EQ(first.video_duration, QStringLiteral("61"));
    EXPECT_EQ(first.video_src,
              site.base() + QStringLiteral("/hotsoon/item/video/_playback/?video_id=v6812345678901234567"
                                           "&line=0&app_id=1112&watermark=0&watermark=0"));
    EXPECT_TRUE(first.video_src2.isEmpty());
    EXPECT_EQ(videos[1].third_id, QStringLiteral("2"));
    EXPECT_EQ(videos[2].third_id, QStringLiteral("4"));
    // The whole list is compared, so an extra or missing line fails too: one for each of the three
    // requests, then the total.
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("正在读取第1页数据"), QStringLiteral("正在读取第2页数据"),
                           QStringLiteral("正在读取第3页数据"), QStringLiteral("西瓜视频成功读取3条视频")}));
}

TEST_F(XiguaTest, RefusedBrokenOrLastPagesEndTheListing) {
    struct Case {
        const char* name;
        std::string first_page;
        int max_page;
        std::size_t records;
        std::size_t requests;
    };
    // Still has a title and a time, so only the missing image can make this element fail.
    json broken = element(2, "坏", 80);
    broken.erase("middle_image");
    const std::vector<Case> cases = {
        {"refused", feed(json::array({element(1, "一", 90)}), "error"), 3, 0, 1},
        {"not JSON", "<html>busy</html>", 3, 0, 1},
        {"broken element keeps what came before", feed(json::array({element(1, "一", 90), broken})), 3, 1, 1},
        {"one page asked", feed(json::array({element(1, "一", 90)})), 1, 1, 1},
    };
    // Each case has its own site, so the request count starts at zero. Cursor 90 also has a page
    // ready: a listing that wrongly went on would show up as a second request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sites::XiguaSite own;
        own.set_feed_page("0", c.first_page);
        own.set_feed_page("90", feed(json::array({element(5, "五", 50)})));
        own.start();
        app.write_hosts(own.base());
        QStringList messages;
        std::size_t records = 0;
        {
            test_support::CapturedOutput output;
            records = toutiao.get_author_videos(QStringLiteral("9"), c.max_page).size();
            messages = output.messages();
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(own.seen_at("/video/app/user/home/").size(), c.requests);
        // The success line must appear exactly when something was read; with 0 records, even a
        // line saying 0 must be absent.
        EXPECT_EQ(messages.contains(QStringLiteral("西瓜视频成功读取%1条视频").arg(c.records)),
                  c.records > 0);
    }
}

TEST_F(XiguaTest, SingleVideoLinkFormsGiveTheItemId) {
    struct Case {
        const char* link;
        const char* item;
        const char* source_url;
    };
    // The query is dropped from source_url while a trailing slash stays. The "i" before a number
    // is not part of the item, but the "a" is: "/i125/" gives "125" and "/a6812345" gives
    // "a6812345".
    const std::vector<Case> cases = {
        {"https://www.ixigua.com/group/123/?wid=7", "123", "https://www.ixigua.com/group/123/"},
        {"https://m.ixigua.com/video/124/", "124", "https://m.ixigua.com/video/124/"},
        {"https://www.ixigua.com/i125/", "125", "https://www.ixigua.com/i125/"},
        // The host's own "//ixigua" is not an "/i" id.
        {"https://ixigua.com/i126/", "126", "https://ixigua.com/i126/"},
        {"https://www.365yg.com/a6812345?wid=1", "a6812345", "https://www.365yg.com/a6812345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const auto videos = toutiao.get_video(QString::fromLatin1(c.link));
        ASSERT_EQ(videos.size(), 1u);
        const gather::GatheredVideo& video = videos.front();
        EXPECT_EQ(video.third_id, QString::fromLatin1(c.item));
        // Whatever host and form the link has, the page is requested as "/video/" plus the item.
        // No page is set for these items, so the title and video id checked below come from the
        // site's own default answer.
        EXPECT_EQ(site.seen().back().path, std::string("/video/") + c.item);
        EXPECT_EQ(site.seen().back().user_agent, config::UserAgentMobile.toStdString());
        EXPECT_EQ(video.source_url, QString::fromLatin1(c.source_url));
        EXPECT_EQ(video.title, QStringLiteral("视频") + QString::fromLatin1(c.item));
        EXPECT_EQ(video.video_id, QStringLiteral("v") + QString::fromLatin1(c.item));
        EXPECT_EQ(video.publish_at, QStringLiteral("-"));
        EXPECT_TRUE(
            video.video_src.endsWith(QStringLiteral("video_id=v%1&line=0&app_id=1112&watermark=0&watermark=0")
                                         .arg(QString::fromLatin1(c.item))));
        // Unlike a listed video, whose second source stays empty, a single one carries the same
        // address in both.
        EXPECT_EQ(video.video_src2, video.video_src);
        EXPECT_TRUE(video.image_url.isEmpty());
    }
}

TEST_F(XiguaTest, SingleVideoTitleIsTheFirstHeadingsText) {
    // The heading's text is split by a span and padded with whitespace, and must come out joined
    // and trimmed. The head's title and the second h1 are decoys.
    site.set_video_page(
        "7",
        "<html><head><title>不是这个</title></head><body>\"video_id\":\"abc\"<div><h1>\n  <span>西瓜</span>"
        "标题 </h1></div><h1>第二个</h1></body></html>");
    const auto videos = toutiao.get_video(QStringLiteral("https://www.ixigua.com/i7/"));
    EXPECT_EQ(videos.at(0).title, QStringLiteral("西瓜标题"));
    EXPECT_EQ(videos.at(0).video_id, QStringLiteral("abc"));
}

// Each page lacks just one of the two parts, so either one missing is enough to throw.
TEST_F(XiguaTest, SingleVideoPageWithoutIdOrHeadingIsAnError) {
    site.set_video_page("8", "<html><body><h1>标题</h1></body></html>");
    site.set_video_page("9", "<html><body>\"video_id\":\"abc\"</body></html>");
    EXPECT_THROW(toutiao.get_video(QStringLiteral("https://www.ixigua.com/i8/")), core::Error);
    EXPECT_THROW(toutiao.get_video(QStringLiteral("https://www.ixigua.com/i9/")), core::Error);
}

}  // namespace
