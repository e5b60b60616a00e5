/*
 * Checks how author links become ids and how an author search gathers its rows, against servers
 * run by the test. Links are first sorted into ids per site, the search then reads the listings of
 * those authors, and its rows land in one map keyed by video id. The endless listing is searched
 * in a child process, because its memory limit would otherwise bind the rest of the tests.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/pause.h"
#include "core/worker_pool.h"
#include "gather/download_service.h"
#include "gather/gather_request.h"
#include "gather/gather_site.h"
#include "gather/gather_video_by_user_update.h"
#include "gather/search_budget.h"
#include "sites/dayu_site.h"
#include "sites/haokan_site.h"
#include "sites/xigua_site.h"
#include "support/app_dir.h"
#include "support/child_mode.h"
#include "support/loopback_server.h"
#include "support/memory_limit.h"
#include "support/qt_helpers.h"
#include "support/qt_print.h"

namespace {

using nlohmann::json;

// Searches "all pages" of the Xigua author at the stand-in given as argument, with room for 512 MB more
// than it holds at the start, and prints how many rows the search kept.
const test_support::ChildMode search_under_limit(
    "author-search-under-limit", [](const QStringList& arguments) {
        const QString base = arguments.value(0);
        test_support::TestAppDir app{false};
        app.write_hosts(
            QStringLiteral("http://127.0.0.1:9"),
            {{QStringLiteral("xigua_feed"), base}, {QStringLiteral("domain_xigua"), base.mid(7)}});
        core::set_pause_scale_for_tests(0.01);
        // Set once the setup is done, so the 512 MB count from what the process already holds.
        // Exit code 3 shows up in the parent's check for 0.
        if (!test_support::limit_memory_growth(512u << 20)) return 3;
        const gather::VideoMap result = gather::GatherVideoByUserUpdate({base + "/home/u1/"}, 100).run();
        // The parent searches its output for this exact form, so the two must change together.
        std::printf("rows=%zu first=%s\n", result.size(),
                    result.empty() ? "" : qUtf8Printable(result.videos().front().third_id));
        std::fflush(stdout);
        return 0;
    });

TEST(AuthorIds, EveryLinkFormOfTheThreeSitesYieldsItsId) {
    test_support::TestAppDir app{false};
    test_support::LoopbackServer links;
    // Xigua share links are resolved by a HEAD request that must not be followed further.
    links.server().Get("/share/user/77/", [&links](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(links.base().toStdString() + "/c/user/77/?to_user_id=x77&a=1");
    });
    links.start();
    const QString base = links.base();
    app.write_hosts(QStringLiteral("http://127.0.0.1:9"),
                    {{QStringLiteral("domain_xigua"), base.mid(7)}, {QStringLiteral("haokan"), base}});

    // The lists hold the ids expected per site; an empty list means that the site must not claim
    // the link.
    struct Case {
        const char* name;
        QString link;
        QStringList xigua, dayu, haokan;
    };
    // The links share one address, so their form decides the site. The first and third differ in
    // having a query: "media.html?uc_param_str=fr#!mid=m1" yields m1, while "media.html#!mid=m3"
    // yields nothing.
    const std::vector<Case> cases = {
        {"Dayu id behind #!", base + "/media.html?uc_param_str=fr#!mid=m1", {}, {"m1"}, {}},
        {"Dayu id behind !!", base + "/media.html?uc_param_str=fr!!mid=m2&x=1", {}, {"m2"}, {}},
        {"Dayu link without a query", base + "/media.html#!mid=m3", {}, {}, {}},
        {"Xigua share link resolved by its redirect", base + "/share/user/77/", {"x77"}, {}, {}},
        {"Xigua home page", base + "/home/x88/?wid_try=1", {"x88"}, {}, {}},
        {"Haokan app author link", base + "/haokan/wiseauthor?app_id=h1&context=1", {}, {}, {"h1"}},
        {"Haokan web author page", base + "/author/h2?context=x", {}, {}, {"h2"}},
        {"Haokan video page names no author", base + "/v?vid=123", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gather::GatherRequest request = gather::gather_request({c.link}, 3);
        EXPECT_EQ(request.ids_of("ixigua"), c.xigua);
        EXPECT_EQ(request.ids_of("dayu"), c.dayu);
        EXPECT_EQ(request.ids_of("haokan"), c.haokan);
        EXPECT_EQ(request.page_num, 3);
    }

    // Ids of several links are merged per site in the order of first appearance. The last link
    // repeats h2 with a closing slash and adds nothing, so Haokan keeps h2, h9.
    const gather::GatherRequest merged = gather::gather_request(
        {base + "/author/h2", base + "/m?u=1#!mid=m1", base + "/author/h9", base + "/author/h2/"}, 1);
    EXPECT_EQ(merged.ids_of("haokan"), (QStringList{"h2", "h9"}));
    EXPECT_EQ(merged.ids_of("dayu"), (QStringList{"m1"}));
}

// A feed entry whose fields derive from the id: id 2 gives behot_time 98 and the video id "v2".
json xigua_element(std::int64_t id, const char* title) {
    return {{"group_id", id},
            {"title", title},
            {"behot_time", 100 - id},
            {"middle_image", {{"url", "https://p3/list/" + std::to_string(id)}}},
            {"video_detail_info", {{"video_id", "v" + std::to_string(id)}}},
            {"publish_time", 1589000000},
            {"video_duration", 61}};
}

// Here the length is text, minutes and seconds, where the Xigua entry gives a number.
json haokan_result(const std::string& vid, const std::string& title) {
    return {{"content",
             {{"vid", vid},
              {"title", title},
              {"video_short_url", "https://haokan/v?vid=" + vid},
              {"poster", "https://img/" + vid},
              {"duration", "03:25"}}}};
}

TEST(AuthorSearch, ResultComesOnceInSiteOrderAndALaterSameIdKeepsThePlace) {
    core::set_pause_scale_for_tests(0.01);
    test_support::TestAppDir app{false};
    sites::XiguaSite xigua;
    sites::DayuSite dayu;
    sites::HaokanSite haokan;
    xigua.start();
    dayu.start();
    haokan.start();
    app.write_hosts(QStringLiteral("http://127.0.0.1:9"),
                    {{QStringLiteral("xigua_feed"), xigua.base()},
                     {QStringLiteral("domain_xigua"), xigua.base().mid(7)},
                     {QStringLiteral("dayu"), dayu.base()},
                     {QStringLiteral("haokan"), haokan.base()},
                     {QStringLiteral("haokan_api"), haokan.base()}});
    xigua.set_feed_page("0",
                        json{{"message", "success"},
                             {"data", json::array({xigua_element(1, "西瓜一"), xigua_element(2, "西瓜二")})}}
                            .dump());
    dayu.set_author_page(
        1, json{{"data", json::array({{{"content_id", "c1"},
                                       {"title", "大鱼一"},
                                       {"cover_url", "https://img/c1"},
                                       {"published_at", "2020-05-01 10:00:00"},
                                       {"body", {{"videos", json::array({{{"duration", 9}}})}}}}})}}
               .dump());
    haokan.set_listing_page(
        1,
        json{{"baijia/listall",
              {{"data",
                {{"has_more", 0},
                 {"results", json::array({haokan_result("1", "好看一"), haokan_result("h2", "好看二")})}}}}}}
            .dump());

    // The links are given as Xigua, Haokan, Dayu, but the rows come out as Xigua, Dayu, Haokan:
    // the order is the search's own.
    gather::GatherVideoByUserUpdate search(
        {xigua.base() + "/home/u1/", haokan.base() + "/author/a1", dayu.base() + "/m.html?x=1#!mid=d1"}, 1);
    const gather::VideoMap result = search.run();
    // Put back before the checks, since the scale is shared with tests that run later.
    core::set_pause_scale_for_tests(1);

    std::vector<std::pair<QString, QString>> rows;
    for (const gather::GatheredVideo& video : result.videos()) {
        EXPECT_TRUE(video.checked);
        rows.emplace_back(gather::source_mark(video.source) + video.third_id, video.title);
    }
    // Haokan's "1" came last but takes the place of Xigua's "1".
    EXPECT_EQ(rows, (std::vector<std::pair<QString, QString>>{
                        {"H1", "好看一"}, {"T2", "西瓜二"}, {"Dc1", "大鱼一"}, {"Hh2", "好看二"}}));
}

TEST(AuthorSearch, LinksThatNameNoAuthorStillGiveOneEmptyResult) {
    test_support::TestAppDir app{false};
    core::WorkerPool pool;
    gather::DownloadService service(pool, app.path());
    int emitted = 0;
    bool empty = false;
    QObject::connect(&service, &gather::DownloadService::video_data, [&](const gather::VideoMap& result) {
        ++emitted;
        empty = result.empty();
    });
    service.search_authors({QStringLiteral("http://127.0.0.1:9/v?vid=1")}, 1);
    ASSERT_TRUE(test_support::wait_until([&] { return emitted > 0; }));
    // A wrong second result would come after the first, so the pool is drained and pending events
    // are delivered before the count is checked.
    ASSERT_TRUE(pool.wait_for_done(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, 1);
    EXPECT_TRUE(empty);
}

TEST(AuthorSearch, AListingWithoutEndStopsAtTheSearchCapSaysSoAndKeepsTheRowsFound) {
    sites::XiguaSite xigua;
    // About 8 MB a page, as the real feed gave when it ran a machine out of memory.
    xigua.set_endless_feed(50000);
    xigua.start();
    const std::unique_ptr<QProcess> child =
        test_support::ChildMode::start(QStringLiteral("author-search-under-limit"), {xigua.base()});
    if (!child->waitForFinished(60000)) {
        child->kill();
        child->waitForFinished();
        FAIL() << "the search did not end";
    }
    const QString out = QString::fromUtf8(child->readAllStandardOutput());
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child->exitCode(), 0) << out.toStdString();
    // The result is cut to exactly kMaxRows rows and is not thrown away.
    EXPECT_TRUE(out.contains(QStringLiteral("rows=%1 first=9999998").arg(gather::SearchBudget::kMaxRows)))
        << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("已达到单次搜索的上限")), 1) << out.toStdString();
    // One page already fills the cap, so a second request would mean that the search went on.
    EXPECT_EQ(xigua.seen_at("/video/app/user/home/").size(), 1u) << "no page read past the cap";
}

}  // namespace
