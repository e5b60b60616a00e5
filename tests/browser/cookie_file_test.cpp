/*
 * Checks the way cookies travel from JSON to a file on disk and back. A value becomes one line of
 * ASCII text, is protected through the os functions and saved under static/cookies; reading undoes
 * these steps. The tests open the saved bytes themselves as well as through the reader, so the
 * stored form is held fixed along with the round trip. gtest builds a new fixture, with its own
 * app folder, for each test.
 */
#include "browser/cookie_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "browser/ascii_json.h"
#include "core/error.h"
#include "core/os.h"
#include "support/app_dir.h"
#include "support/qt_print.h"

namespace {

using browser::Json;

class CookieFileTest : public ::testing::Test {
  protected:
    test_support::TestAppDir app{false};

    // Truncating lets one path serve several cases in a row, and the file closes on return, before
    // the test reads it. A failed ASSERT leaves only this helper, not the calling test.
    void write_raw(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

TEST_F(CookieFileTest, PlainFormIsOneAsciiLineWithSpacedSeparators) {
    struct Case {
        Json value;
        const char* text;
    };
    // Characters beyond 16 bits need two escapes: U+1F600 less 0x10000 is 0xF600, whose upper ten
    // bits give d83d and lower ten de00.
    const Case cases[] = {
        {Json::array(), "[]"},
        {Json::object(), "{}"},
        {Json::parse(
             R"([{"name": "sid", "value": "a b", "secure": false, "expiry": 1767225600, "n": null}])"),
         R"([{"name": "sid", "value": "a b", "secure": false, "expiry": 1767225600, "n": null}])"},
        // Member order stays as the browser gave it.
        {Json::parse(R"({"z": 1, "a": [1, 2.5, true]})"), R"({"z": 1, "a": [1, 2.5, true]})"},
        {Json("今日头条"), R"("\u4eca\u65e5\u5934\u6761")"},
        {Json("\xF0\x9F\x98\x80"), R"("\ud83d\ude00")"},
        {Json("q\"b\\s/\n\r\t\b\f\x01\x7f"), R"("q\"b\\s/\n\r\t\b\f\u0001\u007f")"},
        {Json::parse(R"({"名": "é"})"), R"({"\u540d": "\u00e9"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(browser::ascii_json(c.value), QByteArray(c.text)) << c.text;
}

TEST_F(CookieFileTest, SavedFileIsProtectedAndOpensToThePlainFormByteForByte) {
    const Json cookies = Json::parse(
        R"([{"domain": ".toutiao.com", "expiry": 1767225600, "httpOnly": true, "name": "sessionid", "path": "/",)"
        R"( "sameSite": "Lax", "secure": true, "value": "值=1"}, {"domain": "mp.toutiao.com", "httpOnly": false,)"
        R"( "name": "a", "path": "/", "secure": false, "value": ""}])");
    const QByteArray expected =
        R"([{"domain": ".toutiao.com", "expiry": 1767225600, "httpOnly": true, "name": "sessionid", "path": "/", )"
        R"("sameSite": "Lax", "secure": true, "value": "\u503c=1"}, {"domain": "mp.toutiao.com", "httpOnly": false, )"
        R"("name": "a", "path": "/", "secure": false, "value": ""}])";
    // With the folder gone, the save below works only if the folder is made again on the way.
    QDir(app.file(QStringLiteral("static/cookies"))).removeRecursively();
    const QString path = browser::cookie_file_path(QStringLiteral("toutiao_"), 7);
    browser::save_cookie_file(path, cookies);

    const QByteArray on_disk = test_support::read_bytes(path);
    EXPECT_FALSE(on_disk.contains("sessionid"));
    // With exceptions turned off, parse returns a discarded value for bytes that are not JSON.
    EXPECT_TRUE(Json::parse(on_disk.toStdString(), nullptr, false).is_discarded());
    EXPECT_EQ(os::unprotect(on_disk), expected);
    EXPECT_EQ(browser::read_cookie_file(path), cookies);

    // A shorter second save must leave nothing of the longer first one behind.
    browser::save_cookie_file(path, Json::array());
    EXPECT_EQ(os::unprotect(test_support::read_bytes(path)), QByteArray("[]"));
}

TEST_F(CookieFileTest, PathIsPrefixAccountIdAndExtension) {
    EXPECT_EQ(browser::cookie_file_path(QStringLiteral("toutiao_"), 7),
              app.file(QStringLiteral("static/cookies/toutiao_7.cookie")));
    EXPECT_EQ(browser::cookie_file_path(QStringLiteral("qqom_"), 12),
              app.file(QStringLiteral("static/cookies/qqom_12.cookie")));
    EXPECT_THROW(browser::cookie_file_path(QString(), 12), core::Error);
}

TEST_F(CookieFileTest, ReadingGivesNothingForMissingEmptyOrForeignFiles) {
    const QString path = app.file(QStringLiteral("static/cookies/toutiao_1.cookie"));
    EXPECT_EQ(browser::read_cookie_file(path), std::nullopt);
    write_raw(path, QByteArray());
    EXPECT_EQ(browser::read_cookie_file(path), std::nullopt);
    // Plain JSON left by another tool, or bytes protected by someone else, cannot be opened here.
    write_raw(path, R"([{"name": "a"}])");
    EXPECT_EQ(browser::read_cookie_file(path), std::nullopt);
    // Opens correctly but holds no text, which counts as no cookies; text that opens and is not
    // JSON throws instead.
    write_raw(path, os::protect(QByteArray()));
    EXPECT_EQ(browser::read_cookie_file(path), std::nullopt);
    write_raw(path, os::protect("not json"));
    EXPECT_THROW(browser::read_cookie_file(path), core::Error);
}

}  // namespace
