/*
 * Exercises the store's functions against a real SQLite file, with a TestAppDir per test or per
 * case so that no rows carry over. Most checks write through the store and read back through it.
 * Where a state cannot come from ordinary calls, the tests go round it: a second connection holds
 * locks or prepares files, and raw SQL on the store's own handle plants triggers or damages a row.
 * Tests that build TestAppDir with false open the database themselves, with a schema or file of
 * their choosing.
 */
#include "store/db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <thread>

#include "core/error.h"
#include "support/app_dir.h"

using test_support::TestAppDir;

namespace {

// Accounts start open (is_open 1), so they pass the filter of setting_account_select(gid, 1).
// Leaving the password out gives an account with none.
AccountItem account_item(const QString& tag, qint64 gid, const QString& username,
                         const QString& password = {}) {
    AccountItem item;
    item.platform_tag = tag;
    item.gid = gid;
    item.username = username;
    item.password = password;
    item.is_open = 1;
    return item;
}

// Order matters: sohu is seventh, so the save made to fail there has six accounts before it and
// five after.
const QStringList kTwelve = {"toutiao", "weibo",     "iqiyi",    "yidian", "qq_om",    "eastday",
                             "sohu",    "qutoutiao", "bilibili", "douyin", "kuaishou", "xhs"};

// The version goes into both username and password, for example xhs-user-v2 and xhs-pass-v2, so a
// row tells which save wrote it.
std::vector<AccountItem> twelve_items(qint64 gid, const QString& version) {
    std::vector<AccountItem> items;
    for (const QString& tag : kTwelve)
        items.push_back(account_item(tag, gid, tag + QStringLiteral("-user-") + version,
                                     tag + QStringLiteral("-pass-") + version));
    return items;
}

// A second connection to the same file, as another copy of the program or a database tool would hold.
class OtherConnection {
  public:
    explicit OtherConnection(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &handle_);
    }
    // Closing rolls back a transaction still open, so a test that ends early does not leave its
    // lock on the file.
    ~OtherConnection() { sqlite3_close(handle_); }
    void exec(const char* sql) {
        // A failed ASSERT leaves only this function; the calling test runs on with the failure
        // recorded.
        ASSERT_EQ(sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

  private:
    sqlite3* handle_ = nullptr;
};

// Uses the store's own connection, so the statement does not compete with the store for SQLite's
// write lock.
void exec_on_store(const char* sql) {
    ASSERT_EQ(sqlite3_exec(store::DB::instance().handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

}  // namespace

TEST(Store, VideoListGivesTheHundredNewestNewestFirst) {
    TestAppDir app;
    for (int i = 1; i <= 150; ++i) {
        VideoItem item;
        item.video_title = QStringLiteral("title %1").arg(i);
        item.keys = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        store::video_insert(item);
    }
    std::vector<VideoItem> items = store::video_list();
    // Must stop the test on a wrong count, since front and back are undefined on an empty vector.
    // Of 150 titles the newest hundred are 150 down to 51.
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items.front().video_title, QStringLiteral("title 150"));
    EXPECT_EQ(items.back().video_title, QStringLiteral("title 51"));
    // Strictly falling ids prove the order between the two ends and rule out a row listed twice.
    for (size_t i = 1; i < items.size(); ++i) EXPECT_GT(items[i - 1].id, items[i].id);
}

TEST(Store, AwkwardTextsRoundTripAndKeywordCommasSplit) {
    TestAppDir app;
    // Quotes, backslashes and a statement ending would break or alter any SQL that had the text
    // pasted in instead of bound.
    const QString awkward = QStringLiteral("say \"hi\" it's a \\path\\ '; DROP TABLE video; --");
    VideoItem item;
    item.video_title = awkward;
    item.video_desc = awkward + QStringLiteral("\n第二行");
    item.image_path = QStringLiteral("C:\\img\\a.jpg");
    item.video_path = QStringLiteral("/v/b.mp4");
    item.original = 2;
    // Three keywords go in and four come out: the comma inside "x,y" acts as a separator, so a
    // keyword cannot keep one.
    item.keys = {QStringLiteral("一"), QStringLiteral("x,y"), QStringLiteral("三")};
    store::video_insert(item);
    store::account_group_create(awkward);

    std::vector<VideoItem> items = store::video_list();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].video_title, awkward);
    EXPECT_EQ(items[0].video_desc, item.video_desc);
    EXPECT_EQ(items[0].image_path, item.image_path);
    EXPECT_EQ(items[0].original, 2);
    EXPECT_EQ(items[0].keys, (QStringList{"一", "x", "y", "三"}));
    ASSERT_EQ(store::account_group_select().size(), 1u);
    EXPECT_EQ(store::account_group_select()[0].name, awkward);

    // An id that matches no row deletes nothing and raises no error.
    store::video_delete(items[0].id + 1000);
    EXPECT_EQ(store::video_list().size(), 1u);
    store::video_delete(items[0].id);
    EXPECT_TRUE(store::video_list().empty());
}

TEST(Store, SettingsUpdateInsertsOnceAndOverwrites) {
    TestAppDir app;
    store::setting_common_update(
        {{"zadeviv_data", "C:/zadeviv_data"}, {"music_filepath", "C:/zadeviv_data/music"}});
    // Names only one of the two keys: its value must be replaced without a second row, and the key
    // left out must keep its value.
    store::setting_common_update({{"zadeviv_data", "D:/zadeviv_data"}});
    SettingsMap settings = store::setting_common_select();
    EXPECT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings["zadeviv_data"], QStringLiteral("D:/zadeviv_data"));
    EXPECT_EQ(settings["music_filepath"], QStringLiteral("C:/zadeviv_data/music"));
}

TEST(Store, AccountUpsertKeepsIdAndExpiryAndProtectsThePassword) {
    TestAppDir app;
    store::account_group_create(QStringLiteral("g"));
    const qint64 gid = store::account_group_select()[0].id;
    const QString secret = QStringLiteral("S3cret-密码-xyz");
    AccountItem weibo = account_item("weibo", gid, "first", secret);
    weibo.is_original = 1;
    store::setting_account_update({weibo, account_item("toutiao", gid, "tt")});

    AccountMap before = store::setting_account_select(gid);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before["weibo"].password, secret);
    EXPECT_TRUE(before["weibo"].is_original);
    EXPECT_FALSE(before["toutiao"].is_original);
    EXPECT_EQ(before["weibo"].cookie_expired_at, 0);
    EXPECT_TRUE(before["toutiao"].password.isEmpty());

    // Gives the row a non-zero expiry first; with the initial 0, the later comparison could not
    // tell a kept expiry from a reset one.
    store::setting_account_update_cookie_expired_time(before["weibo"].id, 2);
    const qint64 expiry = store::setting_account_select(gid)["weibo"].cookie_expired_at;

    weibo.username = QStringLiteral("renamed");
    weibo.is_open = 0;
    // The local item never learned its row's id, because the first save was given a copy of it.
    // The store must therefore find the row by its other fields, and toutiao, not in this save,
    // must stay.
    store::setting_account_update({weibo});
    AccountMap after = store::setting_account_select(gid);
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after["weibo"].id, before["weibo"].id);
    EXPECT_EQ(after["weibo"].cookie_expired_at, expiry);
    EXPECT_EQ(after["weibo"].username, QStringLiteral("renamed"));
    // The second argument filters on is_open: weibo was just closed and drops out, while toutiao
    // stays.
    EXPECT_EQ(store::setting_account_select(gid, 1).count("weibo"), 0u);
    EXPECT_EQ(store::setting_account_select(gid, 1).count("toutiao"), 1u);

    // Closed first, so that the raw bytes are read with the store no longer holding the file. The
    // ASCII prefix is searched for separately, as it would still show if the rest of the password
    // were stored in another encoding.
    store::DB::close();
    const QByteArray bytes = test_support::read_bytes(app.file("db.db"));
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    EXPECT_FALSE(bytes.contains(QByteArrayLiteral("S3cret")));
}

TEST(Store, CookieExpiryIsNowPlusWholeSecondsOfTheDays) {
    TestAppDir app;
    store::account_group_create(QStringLiteral("g"));
    const qint64 gid = store::account_group_select()[0].id;
    store::setting_account_update({account_item("toutiao", gid, "u")});
    const qint64 id = store::setting_account_select(gid)["toutiao"].id;

    struct Case {
        double days;
        qint64 seconds;
    };
    // Half a day checks that a fraction is not cut to 0 days; thirty days come to 2592000 seconds.
    for (Case c : {Case{0.5, 43200}, Case{1, 86400}, Case{30, 30 * 86400}}) {
        // The store reads the clock somewhere between these two readings, so the result is checked
        // against a range. An exact comparison would fail whenever the second changed during the
        // call.
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        store::setting_account_update_cookie_expired_time(id, c.days);
        const qint64 end = QDateTime::currentSecsSinceEpoch();
        const qint64 stored = store::setting_account_select(gid)["toutiao"].cookie_expired_at;
        EXPECT_GE(stored, start + c.seconds) << c.days;
        EXPECT_LE(stored, end + c.seconds) << c.days;
    }
}

TEST(Store, DeletingAGroupRemovesOnlyItsAccounts) {
    TestAppDir app;
    store::account_group_create(QStringLiteral("a"));
    store::account_group_create(QStringLiteral("b"));
    // Relies on groups being listed in the order they were created.
    const qint64 a = store::account_group_select()[0].id;
    const qint64 b = store::account_group_select()[1].id;
    // Both groups hold the same platform, so a delete that matched on the platform tag would also
    // empty group b and be noticed.
    store::setting_account_update({account_item("toutiao", a, "ua"), account_item("toutiao", b, "ub")});
    store::account_group_delete(a);
    EXPECT_TRUE(store::setting_account_select(a).empty());
    EXPECT_EQ(store::setting_account_select(b).size(), 1u);
    ASSERT_EQ(store::account_group_select().size(), 1u);
    EXPECT_EQ(store::account_group_select()[0].name, QStringLiteral("b"));
    // A group id that does not exist gives an empty map, not an error.
    EXPECT_TRUE(store::setting_account_select(999).empty());
}

TEST(Store, MusicUpdateKeepsOneRowPerIdWithLatestValues) {
    TestAppDir app;
    std::vector<MusicRecord> catalogue = {{1, "one", "u1", "l1", "//m/1.mp3", 61},
                                          {2, "two", "u2", "l2", "p2", 62}};
    store::db_music_update(catalogue);
    // Saves the same two ids again with one name changed: two rows must remain, not four, and the
    // changed name must win.
    catalogue[0].music_name = QStringLiteral("renamed");
    store::db_music_update(catalogue);
    std::vector<MusicRecord> stored = store::db_music_datalist();
    ASSERT_EQ(stored.size(), 2u);
    // Checked with ASSERT because the next line dereferences the optional.
    ASSERT_TRUE(store::db_music_find(1).has_value());
    EXPECT_EQ(store::db_music_find(1)->music_name, QStringLiteral("renamed"));
    EXPECT_EQ(store::db_music_find(2)->music_duration, 62);
    EXPECT_FALSE(store::db_music_find(3).has_value());
}

TEST(Store, FailingStatementReportsAndReleasesTheLock) {
    TestAppDir app(false);
    QFile empty_schema(app.file("empty.sql"));
    ASSERT_TRUE(empty_schema.open(QIODevice::WriteOnly));
    // A valid schema without the store's tables: opening succeeds, and each later store statement
    // fails for want of its table.
    empty_schema.write("CREATE TABLE other (x INTEGER);");
    empty_schema.close();
    store::DB::open(app.file("db.db"), app.file("empty.sql"));
    EXPECT_THROW(store::video_list(), core::Error);
    // The second call must also fail promptly. If the first failure had kept the lock, this one
    // could block instead of throwing.
    EXPECT_THROW(store::account_group_create(QStringLiteral("x")), core::Error);
}

TEST(Store, FailedSchemaOnFirstStartLeavesNoDatabaseBehind) {
    TestAppDir app(false);
    QFile broken(app.file("broken.sql"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The first statement is valid and the second is not, so the failure comes when a table may
    // already have been made. A file left behind would look like a store that had been set up.
    broken.write(
        "CREATE TABLE setting (id INTEGER PRIMARY KEY, key TEXT, value TEXT);\nCREATE TABLE oops (;\n");
    broken.close();
    EXPECT_THROW(store::DB::open(app.file("db.db"), app.file("broken.sql")), core::Error);
    EXPECT_FALSE(QFile::exists(app.file("db.db")));
    // A schema file that does not exist must leave no database either.
    EXPECT_THROW(store::DB::open(app.file("db.db"), app.file("missing.sql")), core::Error);
    EXPECT_FALSE(QFile::exists(app.file("db.db")));

    // The same path now opens with the real schema, which shows that the two failures left nothing
    // in the way.
    store::DB::open(app.file("db.db"), app.file("static/ins.sql"));
    store::account_group_create(QStringLiteral("works"));
    EXPECT_EQ(store::account_group_select().size(), 1u);
}

// A store never set up (an empty file, or one left with only the program's bookkeeping table by an earlier
// start on an empty file) is made anew and kept aside; a file with anything else in it is never replaced.
TEST(Store, AnEmptyFileBecomesANewStoreAndIsKeptAside) {
    struct Case {
        const char* name;
        const char* sql;  // run on the file before the start, or nothing for a 0-byte file
        bool made_anew;
    };
    const Case cases[] = {
        {"empty", nullptr, true},
        {"bookkeeping only", "CREATE TABLE protection_key (id INTEGER PRIMARY KEY, fingerprint TEXT)", true},
        {"someone else's table", "CREATE TABLE notes (x TEXT)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestAppDir app(false);
        const QString path = app.file("db.db");
        QFile made(path);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        // The temporary connection closes at the end of this statement, before the bytes are read
        // below.
        if (c.sql) OtherConnection(path).exec(c.sql);
        const QByteArray before = test_support::read_bytes(path);

        store::DB::open(path, app.file("static/ins.sql"));
        // The file set aside keeps the database's name with ".empty-" and a suffix, hence the
        // wildcard.
        const QStringList kept = QDir(app.path()).entryList({"db.db.empty-*"}, QDir::Files);
        if (c.made_anew) {
            EXPECT_NO_THROW(store::setting_common_select());
            ASSERT_EQ(kept.size(), 1);
            // Byte for byte the file from before the start, so it was moved or copied without
            // being altered.
            EXPECT_EQ(test_support::read_bytes(app.file(kept[0])), before);
        } else {
            // Opening the foreign file did not throw; the first read does, since no tables of the
            // store were added to it.
            EXPECT_THROW(store::setting_common_select(), core::Error);
            EXPECT_TRUE(kept.isEmpty());
        }
        // The store is one shared instance, so it must let go of this round's file before the next
        // round opens another.
        store::DB::close();
    }
}

// A failure at the seventh platform, on the first save (inserts) and on a later one (updates), leaves every
// row as it was before the save, and the store takes the next save.
TEST(Store, TheTwelveAccountSaveIsAllOrNothing) {
    struct Case {
        const char* name;
        bool saved_before;
        const char* trigger;
    };
    // The first save inserts and the later one updates, so each case needs a trigger on its own
    // operation. ABORT undoes only the failing statement and keeps the transaction's earlier ones,
    // so the rows before sohu vanish only if the store rolls back.
    const Case cases[] = {
        {"first save", false,
         "CREATE TRIGGER boom BEFORE INSERT ON account WHEN NEW.platform_tag = 'sohu' "
         "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"},
        {"later save", true,
         "CREATE TRIGGER boom BEFORE UPDATE ON account WHEN NEW.platform_tag = 'sohu' "
         "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestAppDir app;
        store::account_group_create(QStringLiteral("g"));
        const qint64 gid = store::account_group_select()[0].id;
        if (c.saved_before) store::setting_account_update(twelve_items(gid, "v1"));
        // Empty in the first case, where the size comparison alone shows that nothing was left
        // behind; the loop has work only in the second.
        const AccountMap before = store::setting_account_select(gid);
        exec_on_store(c.trigger);

        EXPECT_THROW(store::setting_account_update(twelve_items(gid, "v2")), core::Error);

        const AccountMap after = store::setting_account_select(gid);
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [tag, record] : before) {
            EXPECT_EQ(after.at(tag).username, record.username) << tag.toStdString();
            EXPECT_EQ(after.at(tag).password, record.password) << tag.toStdString();
        }
        exec_on_store("DROP TRIGGER boom");
        // Would fail if the broken save had left its transaction open. The check on xhs, the last
        // of the twelve, shows that the save reached the end of the list.
        store::setting_account_update(twelve_items(gid, "v3"));
        const AccountMap saved = store::setting_account_select(gid);
        ASSERT_EQ(saved.size(), 12u);
        EXPECT_EQ(saved.at("xhs").password, QStringLiteral("xhs-pass-v3"));
    }
}

TEST(Store, AWriteWaitsForAnotherWritersLockWhileReadsGoOn) {
    TestAppDir app;
    OtherConnection other(app.file("db.db"));
    // IMMEDIATE takes the write lock at once, not at the first write.
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO account_group (name) VALUES ('other')");
    // The commit has to come from another thread, because this one will be blocked inside
    // account_group_create. It comes after 800 ms, which the store's wait must outlast.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        other.exec("COMMIT");
    });
    // Readers see the last committed state while the other writer holds its lock.
    EXPECT_TRUE(store::account_group_select().empty());
    store::account_group_create(QStringLiteral("mine"));
    // Joined before the connection it uses goes out of scope.
    release.join();

    std::vector<GroupRecord> groups = store::account_group_select();
    ASSERT_EQ(groups.size(), 2u);
    // The other writer's row was inserted first, so it is listed first.
    EXPECT_EQ(groups[0].name, QStringLiteral("other"));
    EXPECT_EQ(groups[1].name, QStringLiteral("mine"));
}

TEST(Store, AWriteLockHeldTooLongIsAnErrorAndTheStoreGoesOnAfterwards) {
    TestAppDir app;
    {
        OtherConnection other(app.file("db.db"));
        other.exec("BEGIN IMMEDIATE");
        other.exec("INSERT INTO account_group (name) VALUES ('other')");
        QElapsedTimer waited;
        waited.start();
        // The lock is not released during this call, so the wait has to end in an error. Only a
        // lower bound on the time is checked.
        EXPECT_THROW(store::account_group_create(QStringLiteral("mine")), core::Error);
        // It waited for the other writer instead of failing at once.
        EXPECT_GE(waited.elapsed(), 1000);
        // Discards the other writer's row, so the store's own group is the only one at the end.
        other.exec("ROLLBACK");
    }
    store::account_group_create(QStringLiteral("mine"));
    ASSERT_EQ(store::account_group_select().size(), 1u);
}

TEST(Store, APasswordThatCannotBeOpenedLoadsEmptyAndMarked) {
    TestAppDir app;
    store::account_group_create(QStringLiteral("g"));
    const qint64 gid = store::account_group_select()[0].id;
    // Three cases side by side: a readable password, one about to be damaged, and none. The SQL
    // below swaps the fourth character from the end: a value ending in WXYZ then ends in AXYZ, and
    // one ending in AXYZ in BXYZ. The text thus changes whatever it was, and its length stays the
    // same.
    store::setting_account_update({account_item("weibo", gid, "w", "good"),
                                   account_item("iqiyi", gid, "i", "bad"),
                                   account_item("toutiao", gid, "t")});
    // Protected bytes with one bit changed, as a damaged file or another user's key would give.
    exec_on_store(
        "UPDATE account SET password = substr(password, 1, length(password) - 4) || "
        "CASE substr(password, -4, 1) WHEN 'A' THEN 'B' ELSE 'A' END || substr(password, -3) "
        "WHERE platform_tag = 'iqiyi'");

    const AccountMap accounts = store::setting_account_select(gid);
    // One unreadable password must neither fail the whole select nor drop its row; the username
    // still loads, and password_lost tells this case from an account without a password.
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts.at("weibo").password, QStringLiteral("good"));
    EXPECT_FALSE(accounts.at("weibo").password_lost);
    EXPECT_TRUE(accounts.at("iqiyi").password.isEmpty());
    EXPECT_TRUE(accounts.at("iqiyi").password_lost);
    EXPECT_EQ(accounts.at("iqiyi").username, QStringLiteral("i"));
    // No password at all is not a lost one.
    EXPECT_FALSE(accounts.at("toutiao").password_lost);
}
