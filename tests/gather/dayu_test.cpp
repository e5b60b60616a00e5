/*
 * Checks gather::Dayu in three ways: author listings, single lookups by link, and downloads
 * through a real browser page. The suite keeps one application folder and one browser, while each
 * test gets its own DayuSite, a rewritten hosts file and an emptied download folder. A failed
 * listing page is logged and skipped, whereas a failed page download throws.
 */
#include "gather/dayu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <memory>
#include <nlohmann/json.hpp>

#include "browser/webdriver_factory.h"
#include "core/log.h"
#include "core/pause.h"
#include "sites/dayu_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_print.h"

namespace {

using nlohmann::json;

// Without videos the body is an empty object, not a missing key. With videos there are two,
// lasting 93 and 5, so the listing test can tell that the duration comes from the first.
json element(const std::string& id, bool with_videos) {
    json body = json::object();
    if (with_videos) body["videos"] = json::array({{{"duration", 93}}, {{"duration", 5}}});
    return {{"content_id", id},
            {"title", "大鱼" + id},
            {"cover_url", "https://img/" + id},
            {"published_at", "2020-05-01 10:00:00"},
            {"body", body}};
}

std::string page(const json& elements) {
    return json{{"data", elements}}.dump();
}

// One browser for the file; the page download's settling pause is scaled down.
class DayuTest : public ::testing::Test {
  protected:
    // The browser is kept as a raw pointer because it has to outlive the single fixtures;
    // release() hands ownership to TearDownTestSuite. The pointer may be null when no browser
    // could be started, so the tests that use it check it first, and the others can run without
    // it.
    static void SetUpTestSuite() {
        core::set_pause_scale_for_tests(0.01);
        app = new test_support::TestAppDir(false);
        driver = browser::get_webdriver_instance().release();
    }
    static void TearDownTestSuite() {
        // The browser goes before the application folder, the reverse of the order in which they
        // were made.
        delete driver;
        delete app;
        core::set_pause_scale_for_tests(1);
    }
    // A new site starts with no requests seen, which the existing file test relies on. The folder
    // has to be emptied by hand because the application folder is shared by the whole suite.
    void SetUp() override {
        site = std::make_unique<sites::DayuSite>();
        site->start();
        app->write_hosts(site->base());
        // The log goes into the application folder so that the listing test can read
        // static/log/error from there.
        logger::setup(app->file(QStringLiteral("static/log")), STDERR_FILENO);
        folder = app->file(QStringLiteral("download"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }

    static inline test_support::TestAppDir* app = nullptr;
    static inline browser::WebDriver* driver = nullptr;
    std::unique_ptr<sites::DayuSite> site;
    QString folder;
    gather::Dayu dayu;
};

// Page 1 gives c1 and c3, since c2 has no videos, page 2 fails, and page 3 gives c5, which makes 3
// records. Only an empty page ends the listing; a failed one does not, unlike in the Baidu
// listing.
TEST_F(DayuTest, ListingSkipsElementsWithoutVideosAndGoesOnAfterAFailedPage) {
    site->set_author_page(
        1, page(json::array({element("c1", true), element("c2", false), element("c3", true)})));
    site->fail_author_page(2);
    site->set_author_page(3, page(json::array({element("c5", true)})));
    QStringList messages;
    std::vector<gather::GatheredVideo> videos;
    {
        test_support::CapturedOutput output;
        videos = dayu.get_author_videos(QStringLiteral("m1"), 30, 10);
        messages = output.messages();
    }

    ASSERT_EQ(videos.size(), 3u);
    EXPECT_EQ(videos[1].third_id, QStringLiteral("c3"));
    EXPECT_EQ(videos[2].third_id, QStringLiteral("c5"));
    const gather::GatheredVideo& first = videos[0];
    EXPECT_EQ(first.third_id, QStringLiteral("c1"));
    EXPECT_EQ(first.title, QStringLiteral("大鱼c1"));
    EXPECT_EQ(first.source, QStringLiteral("dayu"));
    EXPECT_EQ(first.image_url, QStringLiteral("https://img/c1"));
    // The JSON number 93 becomes text, and in the next field the time of day is cut from
    // "2020-05-01 10:00:00".
    EXPECT_EQ(first.video_duration, QStringLiteral("93"));
    EXPECT_EQ(first.publish_at, QStringLiteral("2020-05-01"));
    EXPECT_EQ(first.source_url,
              site->base() + QStringLiteral("/video.html?uc_param_str=frdnsnpfvecpntnwprdssskt&wm_cid=c1"));
    EXPECT_TRUE(first.video_id.isEmpty());

    // Pages 1 to 4: the failed page 2 is followed by 3, the empty page 4 ends the listing.
    const auto requests = site->seen_at("/contents/author/");
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target,
              "/contents/author/m1?biz_id=1002&_size=30&_page=1&_order_type=published_at&status=1&_fetch=1"
              "&uc_param_str=frdnsnpfvecpntnwprdsssnikt");
    EXPECT_EQ(messages, (QStringList{QStringLiteral("正在读取第1页"), QStringLiteral("正在读取第2页"),
                                     QStringLiteral("正在读取第3页"), QStringLiteral("正在读取第4页"),
                                     QStringLiteral("大鱼号成功读取3条视频")}));
    // The console lines above show no sign of the failure, so the error log is the one place that
    // names the author and the page.
    EXPECT_TRUE(QString::fromUtf8(test_support::read_bytes(app->file(QStringLiteral("static/log/error"))))
                    .contains(QStringLiteral("Dayu listing of m1, page 2")));
}

// wm_aid wins over wm_cid even when both are in the link, and the two lead to different paths:
// /contents/origin/6 against /contents/5. A link with neither returns an empty list without any
// request.
TEST_F(DayuTest, SingleLookupPrefersTheOriginId) {
    struct Case {
        const char* query;
        const char* path;  // empty: no lookup
        const char* title;
    };
    const std::vector<Case> cases = {
        {"?uc_param_str=x&wm_cid=5", "/contents/5", "cid标题5"},
        {"?wm_aid=6", "/contents/origin/6", "aid标题6"},
        {"?wm_aid=6&wm_cid=5", "/contents/origin/6", "aid标题6"},
        {"?wm_id=7", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The site is shared by the cases, so the "no lookup" case compares the count with the one
        // taken here and not with zero.
        const std::size_t before = site->seen().size();
        const QString link = QStringLiteral("https://mp.uc.cn/video.html") + QString::fromLatin1(c.query);
        const auto videos = dayu.get_video(link);
        if (!*c.path) {
            EXPECT_TRUE(videos.empty());
            EXPECT_EQ(site->seen().size(), before);
            continue;
        }
        ASSERT_EQ(videos.size(), 1u);
        EXPECT_EQ(site->seen().back().target,
                  std::string(c.path) + "?biz_id=1002&_fetch_author=1&_fetch_incrs=1");
        EXPECT_EQ(videos[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(videos[0].source, QStringLiteral("dayu"));
        EXPECT_EQ(videos[0].source_url, link);
        // A lookup gives a dash for the publish date, and the image address is kept without a
        // scheme, as the two slashes show.
        EXPECT_EQ(videos[0].publish_at, QStringLiteral("-"));
        EXPECT_EQ(videos[0].image_url, QStringLiteral("//img/") + videos[0].third_id);
    }
}

// The file name gets a leading underscore, loses the space and has / turned into an underscore, so
// 大鱼 视频/一 is saved as _大鱼视频_一.mp4. The console lines keep the title as it was given.
TEST_F(DayuTest, PageDownloadSavesThePlayersVideoUnderTheUnderscoredName) {
    ASSERT_NE(driver, nullptr);
    const QString link = site->base() + QStringLiteral("/video.html?wm_cid=c9");
    QStringList messages;
    QString path;
    {
        test_support::CapturedOutput output;
        path = dayu.download_video(*driver, link, folder, QStringLiteral("大鱼 视频/一"));
        messages = output.messages();
    }
    EXPECT_EQ(path, folder + QStringLiteral("/_大鱼视频_一.mp4"));
    EXPECT_EQ(test_support::read_bytes(path).toStdString(), sites::DayuSite::media_bytes("c9"));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("开始下载视频：大鱼 视频/一"),
                                     QStringLiteral("视频下载成功：大鱼 视频/一")}));
}

TEST_F(DayuTest, PageDownloadOfAnExistingFileReturnsWithoutOpeningThePage) {
    ASSERT_NE(driver, nullptr);
    // The name must match the cleaned one, leading underscore included, or the download would not
    // find the file.
    QFile existing(folder + QStringLiteral("/_有了.mp4"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    // Closing flushes "old" to disk before the download looks for the file and the test reads it
    // back.
    existing.close();
    const QString path = dayu.download_video(*driver, site->base() + QStringLiteral("/video.html?wm_cid=c1"),
                                             folder, QStringLiteral("有了"));
    EXPECT_EQ(path, existing.fileName());
    // Opening the page would have reached the site, so an empty request list proves that the
    // browser was not sent there. The unchanged bytes show that the file was not written again.
    EXPECT_TRUE(site->seen().empty());
    EXPECT_EQ(test_support::read_bytes(path), QByteArray("old"));
}

// The page loads but has no player. The error must come before a file is created, so that a later
// run does not take a leftover for a finished download.
TEST_F(DayuTest, PageWithoutPlayerIsAnErrorAndWritesNothing) {
    ASSERT_NE(driver, nullptr);
    site->set_player_missing(true);
    EXPECT_ANY_THROW(dayu.download_video(*driver, site->base() + QStringLiteral("/video.html?wm_cid=c1"),
                                         folder, QStringLiteral("无")));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

}  // namespace
