/*
 * Checks the rules that turn titles into file names and links into sites. The naming tests call
 * the functions directly, and the first of them also creates each name on disk. The link tests
 * need domain texts before a lookup can match, so their fixture reads the delivered hosts file and
 * writes its domains into a temporary application folder before each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "gather/base_gather.h"
#include "gather/gather_site.h"
#include "gather/gathered_video.h"
#include "gather/safe_file_name.h"
#include "support/app_dir.h"

namespace {

struct NameCase {
    QString title;
    QString expected;
};

TEST(SafeFileName, HostileTitlesBecomeNamesInsideTheirFolder) {
    // Each of these characters takes three bytes in UTF-8, so the title is 900 bytes long; the
    // expected 60 characters take 180.
    const QString long_title = QString(300, QChar(u'视'));
    // A forbidden character becomes one underscore each, so z"<>| ends in four. Names made of
    // dots, and dots or blanks at the end, are replaced the same way, and an empty title still
    // gives a name. Windows device names get an underscore in front, in either case and also
    // before a suffix, but "console" only begins like one and stays.
    const std::vector<NameCase> cases = {
        {QStringLiteral("../../x"), QStringLiteral(".._.._x")},
        {QStringLiteral("a/b:c"), QStringLiteral("a_b_c")},
        {QStringLiteral("w\\x*y?z\"<>|"), QStringLiteral("w_x_y_z____")},
        {QStringLiteral("tab\there\nnew"), QStringLiteral("tab_here_new")},
        {QStringLiteral(".."), QStringLiteral("__")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("ends in dots.. "), QStringLiteral("ends in dots___")},
        {QStringLiteral("CON"), QStringLiteral("_CON")},
        {QStringLiteral("nul.mp4"), QStringLiteral("_nul.mp4")},
        {QStringLiteral("lpt9"), QStringLiteral("_lpt9")},
        {QStringLiteral("console"), QStringLiteral("console")},
        {QStringLiteral("普通标题"), QStringLiteral("普通标题")},
        {long_title, QString(60, QChar(u'视'))},
    };
    QTemporaryDir folder;
    for (const NameCase& c : cases) {
        // Shortened so that the title of 300 characters does not flood the failure output.
        SCOPED_TRACE(c.title.left(20).toStdString());
        const QString name = gather::safe_file_name(c.title);
        EXPECT_EQ(name, c.expected);
        // The name is a real file right inside the folder.
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        file.close();
        // Both sides are canonical, so a temporary folder reached through a symbolic link still
        // compares equal. The check must come before remove(), because the canonical path of a
        // missing file is empty.
        EXPECT_EQ(QFileInfo(file).canonicalPath(), QFileInfo(folder.path()).canonicalFilePath());
        file.remove();
    }
}

TEST(SafeFileName, ALongStemKeepsItsSuffixAndWholeCharacters) {
    // 100 characters outside the basic plane: a cut must not split a surrogate pair.
    QString title;
    // Each character is two UTF-16 units and four UTF-8 bytes, 400 bytes in all, so the name has
    // to be cut.
    for (int i = 0; i < 100; ++i) title += QString::fromUcs4(U"\U0001F600", 1);
    const QString name = gather::safe_file_name(title, QStringLiteral(".mp4"));
    EXPECT_TRUE(name.endsWith(QLatin1String(".mp4")));
    // Common Linux file systems limit a name to 255 bytes, not characters, so the UTF-8 length is
    // what counts.
    EXPECT_LE(name.toUtf8().size(), 255);
    // Half a surrogate pair has no UTF-8 form and would come back as a replacement character, so
    // the round trip reveals a split one.
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
    // The suffix has four characters, so this is the last unit of the stem; a high surrogate here
    // would have lost its second half.
    EXPECT_FALSE(name.at(name.size() - 5).isHighSurrogate());
}

TEST(BaseGather, DataFilepathsCleanTheTitleAndStayInTheFolder) {
    struct Case {
        QString title;
        QString pic;
        QString video;
        QString transcoding;
    };
    // Blanks, quotes, hyphens and underscores are removed from the title, while slashes and colons
    // become underscores. The removal has to come first: "a/b:c" keeps its new underscores and
    // gives a_b_c, not abc. A title with nothing left gives bare suffixes such as d/.jpg. The
    // leading underscore of the video path keeps it apart from the transcoded file in the same
    // folder.
    const std::vector<Case> cases = {
        {QStringLiteral("a b-c_d"), QStringLiteral("d/abcd.jpg"), QStringLiteral("d/_abcd.mp4"),
         QStringLiteral("d/abcd.mp4")},
        {QStringLiteral("\"' -_"), QStringLiteral("d/.jpg"), QStringLiteral("d/_.mp4"),
         QStringLiteral("d/.mp4")},
        {QStringLiteral("a/b:c"), QStringLiteral("d/a_b_c.jpg"), QStringLiteral("d/_a_b_c.mp4"),
         QStringLiteral("d/a_b_c.mp4")},
        {QStringLiteral("../../x"), QStringLiteral("d/.._.._x.jpg"), QStringLiteral("d/_.._.._x.mp4"),
         QStringLiteral("d/.._.._x.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const gather::DataFilepath paths =
            gather::BaseGather::get_data_filepath(QStringLiteral("d"), c.title);
        EXPECT_EQ(paths.pic_path, c.pic);
        EXPECT_EQ(paths.video_path, c.video);
        EXPECT_EQ(paths.transcoding_filepath, c.transcoding);
    }
}

TEST(SourceMark, OneLetterForTheThreeSitesAndNoneOtherwise) {
    EXPECT_EQ(gather::source_mark(QStringLiteral("toutiao")), QStringLiteral("T"));
    EXPECT_EQ(gather::source_mark(QStringLiteral("dayu")), QStringLiteral("D"));
    EXPECT_EQ(gather::source_mark(QStringLiteral("haokan")), QStringLiteral("H"));
    // A source without a mark gives an empty text, not an error.
    EXPECT_EQ(gather::source_mark(QStringLiteral("local")), QString());
}

// The delivered domain texts, so links classify as they would for the operator.
class SiteTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QFile delivered(test_support::source_dir() + QStringLiteral("/static/hosts.json"));
        ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
        std::map<QString, QString> domains;
        const nlohmann::json hosts = nlohmann::json::parse(delivered.readAll().toStdString());
        // rfind with position 0 tests only the start of the key, so just the entries beginning
        // with "domain_" are taken and other settings are left out.
        for (const auto& [key, value] : hosts.items())
            if (key.rfind("domain_", 0) == 0)
                domains[QString::fromStdString(key)] = QString::fromStdString(value.get<std::string>());
        // The rows of the table together must use as many keys as the file has domain entries. An
        // entry added on one side only fails here, before a link is checked.
        size_t keys = 0;
        for (const gather::GatherSite& site : gather::gather_sites()) keys += site.domain_keys.size();
        ASSERT_EQ(domains.size(), keys);
        app_.write_hosts(QStringLiteral("http://127.0.0.1:9"), domains);
    }

    test_support::TestAppDir app_{false};
};

TEST_F(SiteTableTest, LinksGoToTheFirstRowWhoseDomainTheyContain) {
    struct Case {
        const char* link;
        const char* tag;  // empty: no handler
        const char* author_tag;
    };
    // A link may match a row for videos and none for authors, and the two lookups are independent:
    // the link that names two sites gives iqiyi as its video site but ixigua as its author site.
    const std::vector<Case> cases = {
        {"https://www.iqiyi.com/v_19rr.html", "iqiyi", ""},
        {"https://v.qq.com/x/cover/abc.html", "qq", ""},
        {"https://www.bilibili.com/video/BV1xx", "bilibili", ""},
        {"https://v.youku.com/v_show/id_X.html", "youku", ""},
        {"https://tv.sohu.com/v/abc.html", "sohu", ""},
        {"https://mp.uc.cn/video.html?wm_cid=1", "dayu", "dayu"},
        {"https://www.365yg.com/a6812345/", "ixigua", "ixigua"},
        {"https://www.ixigua.com/home/123/", "ixigua", "ixigua"},
        {"https://m.toutiaoimg.cn/group/6812345/?app=news", "toutiaoimg", ""},
        {"https://www.hao123.com/v/1", "haokan", "haokan"},
        {"https://haokan.baidu.com/author/1649", "haokan", "haokan"},
        {"https://www.douyin.com/video/1", "douyin", ""},
        {"https://v.iesdouyin.com/abc/", "douyin", ""},
        // Earlier rows win when a link names two sites.
        {"https://www.ixigua.com/i1/?from=iqiyi.com", "iqiyi", "ixigua"},
        {"https://example.com/watch?v=1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // A link of no known site gives a null pointer, which is compared as an empty tag.
        const gather::GatherSite* site = gather::site_of_link(QString::fromLatin1(c.link));
        EXPECT_EQ(site ? site->tag.toStdString() : std::string(), c.tag);
        const gather::GatherSite* author = gather::author_site_of_link(QString::fromLatin1(c.link));
        EXPECT_EQ(author ? author->tag.toStdString() : std::string(), c.author_tag);
    }
}

}  // namespace
