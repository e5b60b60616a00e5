/*
 * Checks what happens to saved passwords and logins when the user's protection key is changed,
 * lost or damaged. The fixture lets the first check make a key inside the test's folder and then
 * stores secrets under it. The tests swap, delete or damage the key file and call
 * check_protection_key again. They compare its report with the account data, and the raw stored
 * bytes with copies taken earlier.
 */
#include "store/protection_check.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "core/error.h"
#include "core/os.h"
#include "store/db.h"
#include "support/app_dir.h"

using test_support::TestAppDir;

namespace {

// A program folder whose user key lives inside it, with a group holding a password account (weibo), a
// cookie-login account with its saved login (toutiao) and an account with neither (douyin).
class KeyCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come before the first key check, which would otherwise look for the key in the
        // real user's configuration folder.
        qputenv("XDG_CONFIG_HOME", app_.file("config").toUtf8());
        EXPECT_TRUE(store::check_protection_key().empty());
        store::account_group_create(QStringLiteral("组一"));
        // item() copies gid_, so the group id must be known before the accounts are built.
        gid_ = store::account_group_select()[0].id;
        store::setting_account_update(
            {item("weibo", "wb", "pw-1"), item("toutiao", "tt", {}), item("douyin", "dy", {})});
        const AccountMap accounts = store::setting_account_select(gid_);
        // Both accounts get an expiry time other than 0, but only toutiao gets a cookie file. That
        // lets a test tell a lost login from an account that had none saved.
        store::setting_account_update_cookie_expired_time(accounts.at("toutiao").id, 5);
        store::setting_account_update_cookie_expired_time(accounts.at("douyin").id, 5);
        cookie_ =
            app_.file(QStringLiteral("static/cookies/toutiao_%1.cookie").arg(accounts.at("toutiao").id));
        // Encrypted with the key just made, so it can be opened again only while that key is in
        // place.
        write(cookie_, os::protect(QByteArrayLiteral("[{\"name\":\"sid\",\"value\":\"1\"}]")));
        stored_password_ = stored_password();
        // Without this, later comparisons with the stored text could pass on two empty values.
        ASSERT_FALSE(stored_password_.isEmpty());
    }
    // The environment belongs to the whole process and would carry over into later tests.
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    AccountItem item(const char* tag, const char* user, const QString& password) const {
        AccountItem item;
        item.platform_tag = QString::fromLatin1(tag);
        item.username = QString::fromLatin1(user);
        item.password = password;
        item.gid = gid_;
        return item;
    }
    QString key_file() const { return app_.file("config/zadeviv/protection.key"); }
    // The file is closed on return, so the bytes can be read straight afterwards. A failed open
    // ends this helper, not the calling test.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QByteArray random_bytes(int size) {
        QByteArray bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(QRandomGenerator::global()->bounded(256));
        return bytes;
    }
    // The protected text as it lies in the table.
    static QByteArray stored_password() {
        // Reads the column directly because setting_account_select hands back the password already
        // decrypted. The text is copied before the statement is finalized, which frees SQLite's
        // buffer. With no row the result is empty.
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(store::DB::instance().handle(),
                           "SELECT password FROM account WHERE platform_tag = 'weibo'", -1, &row, nullptr);
        QByteArray password;
        if (sqlite3_step(row) == SQLITE_ROW)
            password = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        sqlite3_finalize(row);
        return password;
    }
    AccountMap accounts() const { return store::setting_account_select(gid_); }

    TestAppDir app_;
    qint64 gid_ = 0;
    QString cookie_;
    QByteArray stored_password_;
};

TEST_F(KeyCheckTest, TheFirstKeyIsPrivateAndAnUnchangedKeyReportsNothing) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(key_file()).constData(), &info), 0);
    // Only the owner may read and write the key.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // No temporary key file is left beside it.
    EXPECT_EQ(QDir(app_.file("config/zadeviv")).entryList(QDir::Files).size(), 1u);
    EXPECT_TRUE(store::protection_fingerprint_select().has_value());
    EXPECT_TRUE(store::check_protection_key().empty());
    EXPECT_EQ(accounts().at("weibo").password, QStringLiteral("pw-1"));
}

// A replaced key and a lost one are each told once, with the accounts to fill in again; the saved
// secrets stay, so the old key put back opens them again.
TEST_F(KeyCheckTest, AChangedKeyListsTheLostSecretsOnceAndKeepsThem) {
    QFile original(key_file());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray old_key = original.readAll();
    original.close();
    const QByteArray cookie_bytes = test_support::read_bytes(cookie_);

    struct Case {
        const char* name;
        bool remove;
    };
    // Both cases share one store, so the second relies on the first having put the old key back at
    // its end.
    for (const Case& c : {Case{"replaced", false}, Case{"lost", true}}) {
        SCOPED_TRACE(c.name);
        if (c.remove)
            QFile::remove(key_file());
        else
            write(key_file(), random_bytes(32));

        // In the lost case this call also makes a new key, which is why the file is again 32 bytes
        // long below.
        const std::vector<store::LostSecret> lost = store::check_protection_key();

        // Weibo lost a password and toutiao a login. Douyin had neither, so it is not listed and
        // keeps its expiry time.
        ASSERT_EQ(lost.size(), 2u);
        EXPECT_EQ(lost[0].group_name, QStringLiteral("组一"));
        EXPECT_EQ(lost[0].platform_tag, QStringLiteral("weibo"));
        EXPECT_EQ(lost[0].username, QStringLiteral("wb"));
        EXPECT_TRUE(lost[0].password);
        EXPECT_FALSE(lost[0].login);
        EXPECT_EQ(lost[1].platform_tag, QStringLiteral("toutiao"));
        EXPECT_FALSE(lost[1].password);
        EXPECT_TRUE(lost[1].login);
        // The new key is now the known one, so the same loss is not reported twice.
        EXPECT_TRUE(store::check_protection_key().empty());

        const AccountMap now = accounts();
        EXPECT_TRUE(now.at("weibo").password_lost);
        EXPECT_EQ(now.at("toutiao").cookie_expired_at, 0);
        EXPECT_GT(now.at("douyin").cookie_expired_at, 0);
        EXPECT_EQ(QFileInfo(key_file()).size(), 32);
        // The account is flagged as having lost its password, but the encrypted text stays
        // untouched. Clearing it would leave nothing for a returning key to open.
        EXPECT_EQ(stored_password(), stored_password_);
        EXPECT_EQ(test_support::read_bytes(cookie_), cookie_bytes);

        write(key_file(), old_key);
        // The key has changed once more, but the stored secrets open with it, so the report is
        // empty.
        EXPECT_TRUE(store::check_protection_key().empty());
        EXPECT_EQ(accounts().at("weibo").password, QStringLiteral("pw-1"));
        EXPECT_FALSE(accounts().at("weibo").password_lost);
        EXPECT_EQ(os::unprotect(cookie_bytes), QByteArrayLiteral("[{\"name\":\"sid\",\"value\":\"1\"}]"));
    }
}

TEST_F(KeyCheckTest, AKeyFileOfTheWrongLengthIsAnErrorAndStaysAsItIs) {
    // The lengths are an empty file and one byte either side of the valid 32. Even the empty file
    // is an error and is not treated as a missing key, which would be replaced by a new one.
    for (int size : {0, 31, 33}) {
        SCOPED_TRACE(size);
        const QByteArray wrong = random_bytes(size);
        write(key_file(), wrong);
        EXPECT_THROW(store::check_protection_key(), core::Error);
        // Encrypting has to fail as well, or new secrets would be written under an unusable key.
        EXPECT_THROW(os::protect(QByteArrayLiteral("x")), core::Error);
        EXPECT_EQ(test_support::read_bytes(key_file()), wrong);
    }
}

}  // namespace
