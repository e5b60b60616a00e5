/*
 * Checks gather::Douyin from a share link to the saved file. A download makes three requests in
 * order: a HEAD on the link, the item info for the id found, and the playback address of that
 * item's video. The file name comes from the item's description, so the other tests feed
 * descriptions that are empty, repeated or full of path characters. An unknown item yields no path
 * and one console line instead of an exception.
 */
#include "gather/douyin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/constants.h"
#include "sites/douyin_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_print.h"

namespace {

class DouyinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        site.start();
        app.write_hosts(site.base());
    }

    // Hidden files are included so that a dotted leftover would also be noticed, and sorting by
    // name lets the tests compare whole lists.
    QStringList files() const {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QByteArray bytes(const QString& name) const { return test_support::read_bytes(folder.filePath(name)); }

    test_support::TestAppDir app{false};
    sites::DouyinSite site;
    QTemporaryDir folder;
    gather::Douyin douyin;
};

// The item id has to be found in a redirect target, before a /? and at the very end of an address.
// In the description 抖音 视频-111 the space and the hyphen are dropped, which gives 抖音视频111.mp4.
TEST_F(DouyinTest, ShareLinkFormsLeadToTheItemAndItsVideo) {
    struct Case {
        const char* name;
        QString link;
        const char* item;
    };
    site.set_share("abc", "111");
    const std::vector<Case> cases = {
        {"redirecting share link", site.base() + QStringLiteral("/s/abc/"), "111"},
        {"link without redirect", site.base() + QStringLiteral("/share/video/222/?region=CN"), "222"},
        {"address without /?", site.base() + QStringLiteral("/share/video/333"), "333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string item = c.item;
        site.set_item(item, "抖音 视频-" + item, "vid" + item);
        const std::size_t before = site.seen().size();
        const auto path = douyin.download_video(c.link, folder.path());
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, folder.filePath(QStringLiteral("抖音视频%1.mp4").arg(c.item)));
        EXPECT_EQ(test_support::read_bytes(*path).toStdString(), "video vid" + item);

        const auto seen = site.seen();
        // Three requests also for the redirecting link: its target is used for the id, but the
        // site sees no second request for it.
        ASSERT_EQ(seen.size() - before, 3u);
        EXPECT_EQ(seen[before].method, "HEAD");
        EXPECT_EQ(seen[before + 1].target, "/web/api/v2/aweme/iteminfo/?item_ids=" + item);
        EXPECT_EQ(seen[before + 2].target, "/hotsoon/item/video/_playback/?video_id=vid" + item +
                                               "&line=0&app_id=1112&watermark=0&watermark=0");
        // Starts after the HEAD, so the desktop user agent is required only for the item info and
        // the playback request.
        for (std::size_t i = before + 1; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].user_agent, config::UserAgentPc.toStdString());
    }
}

// The description consists of characters that are all stripped from names, so nothing is left and
// a 14-digit time, an underscore and up to six random digits take its place.
TEST_F(DouyinTest, EmptyDescriptionGivesATimeAndRandomName) {
    site.set_item("1", " \"'- ", "v1");
    ASSERT_TRUE(douyin.download_video(site.base() + QStringLiteral("/share/video/1/?a=1"), folder.path()));
    ASSERT_EQ(files().size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{14}_\\d{1,6}\\.mp4$")).match(files().first()).hasMatch())
        << files().first().toStdString();
}

// A taken name gets a number counting from 2, and the earlier file is left alone; the byte checks
// show that each video went to its own file.
TEST_F(DouyinTest, ItemsSharingADescriptionKeepBothVideos) {
    site.set_item("1", "同一个描述", "v1");
    site.set_item("2", "同一个描述", "v2");
    site.set_item("3", "同一个描述", "v3");
    for (const char* item : {"1", "2", "3"})
        ASSERT_TRUE(
            douyin.download_video(site.base() + QStringLiteral("/share/video/%1/").arg(item), folder.path()));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("同一个描述.mp4"), QStringLiteral("同一个描述_2.mp4"),
                                    QStringLiteral("同一个描述_3.mp4")}));
    EXPECT_EQ(bytes(QStringLiteral("同一个描述.mp4")), QByteArray("video v1"));
    EXPECT_EQ(bytes(QStringLiteral("同一个描述_2.mp4")), QByteArray("video v2"));
    EXPECT_EQ(bytes(QStringLiteral("同一个描述_3.mp4")), QByteArray("video v3"));
}

// Each / and : becomes an underscore while the dots stay. With no separator left, ../../ turns
// into the plain text .._.._ and cannot lead out of the folder.
TEST_F(DouyinTest, HostileDescriptionStaysInTheFolder) {
    site.set_item("1", "../../逃出/去:了", "v1");
    const auto path = douyin.download_video(site.base() + QStringLiteral("/share/video/1/"), folder.path());
    ASSERT_TRUE(path);
    EXPECT_EQ(files(), QStringList{QStringLiteral(".._.._逃出_去_了.mp4")});
}

// The failure is told by an empty optional and one line, so callers have to test the result before
// using it.
TEST_F(DouyinTest, UnknownItemPrintsTheFailureAndWritesNothing) {
    QStringList messages;
    std::optional<QString> path;
    {
        test_support::CapturedOutput output;
        path = douyin.download_video(site.base() + QStringLiteral("/share/video/404/"), folder.path());
        messages = output.messages();
    }
    EXPECT_FALSE(path);
    EXPECT_EQ(messages, QStringList{QStringLiteral("获取抖音视频地址失败")});
    EXPECT_TRUE(files().isEmpty());
}

}  // namespace
