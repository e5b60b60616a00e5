#include "store/schema_migrations.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include "core/error.h"
#include "store/db.h"
#include "store/ledger.h"
#include "store/login_checks.h"
#include "store/sql_statement.h"
#include "store/store_too_new.h"
#include "support/app_dir.h"
#include "support/store_file.h"

using test_support::file_mode;
using test_support::StoreFile;
using test_support::TestAppDir;

namespace {

QStringList folder_listing(const QString& folder) {
    QStringList entries;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        entries << entry.fileName() + QLatin1Char(' ') + QString::number(entry.size());
    return entries;
}

// The schema of a store made afresh by this program.
QStringList new_store_schema(const TestAppDir& app) {
    const QString path = app.file("fresh.db");
    store::DB::open(path, app.file("static/ins.sql"));
    store::DB::close();
    return StoreFile(path).schema();
}

std::vector<store::SchemaStep> steps_of(const TestAppDir& app) {
    return store::schema_steps(app.file("static/ins.sql"));
}

}  // namespace

// A store of release 1.0.0 comes through the upgrade with every record, the schema of a new store, a backup
// of itself as it was, and owner-only modes on the store and its journal files.
TEST(StoreSchema, TheFirstReleasesStoreIsCarriedForwardWithABackup) {
    TestAppDir app(false);
    const StoreFile old_store(app.file("db.db"));
    old_store.load_dump("store_1.0.0.sql");
    ASSERT_TRUE(QFile::setPermissions(
        old_store.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QStringList old_rows = old_store.rows("SELECT * FROM publish_record");
    ASSERT_EQ(old_store.schema_version(), 0);

    store::DB::open(old_store.path(), app.file("static/ins.sql"));
    const std::vector<GroupRecord> groups = store::account_group_select();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("组一"));
    const AccountMap accounts = store::setting_account_select(groups[0].id);
    ASSERT_EQ(accounts.count("toutiao"), 1u);
    EXPECT_EQ(accounts.at("toutiao").username, QStringLiteral("头条号一"));
    const std::optional<LedgerRow> published = store::ledger_last_of_account(accounts.at("toutiao").id);
    ASSERT_TRUE(published);
    EXPECT_EQ(published->state, LedgerState::published);
    EXPECT_EQ(published->video_title, QStringLiteral("第一个视频"));
    const std::vector<ScheduledRun> waiting = store::scheduled_run_waiting();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].due, QDateTime(QDate(2030, 1, 2), QTime(8, 30)));
    ASSERT_EQ(waiting[0].items.size(), 1u);
    EXPECT_EQ(waiting[0].items[0].keys, QStringList({"一", "二", "三"}));
    EXPECT_EQ(store::login_check_find(accounts.at("toutiao").id)->state, LoginState::Valid);
    EXPECT_EQ(store::db_music_find(7)->music_name, QStringLiteral("轻音乐"));
    EXPECT_EQ(store::protection_fingerprint_select(), QStringLiteral("fingerprint-of-the-operators-key"));
    EXPECT_EQ(store::setting_common_select()["zadeviv_data"], QStringLiteral("/home/operator/zadeviv_data"));
    store::account_group_create(QStringLiteral("组二"));  // the journal files exist while it is open
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(file_mode(old_store.path() + suffix), 0600) << suffix;
    store::DB::close();

    EXPECT_EQ(old_store.schema_version(), store::latest_schema_version(steps_of(app)));
    EXPECT_EQ(old_store.schema(), new_store_schema(app));
    EXPECT_EQ(old_store.rows("SELECT * FROM publish_record"), old_rows);
    const StoreFile backup(old_store.path() + ".v0.bak");
    EXPECT_EQ(file_mode(backup.path()), 0600);
    EXPECT_EQ(backup.schema_version(), 0);
    EXPECT_EQ(backup.rows("SELECT * FROM publish_record"), old_rows);
    EXPECT_EQ(backup.rows("SELECT name FROM account_group"), QStringList{"组一"});

    // Once carried forward, a start makes no backup again.
    ASSERT_TRUE(QFile::remove(backup.path()));
    store::DB::open(old_store.path(), app.file("static/ins.sql"));
    store::DB::close();
    EXPECT_FALSE(QFile::exists(backup.path()));
}

// A store left at each step, with a record in it, opens at the latest version with the record kept and the
// schema of a new store; only a store below the latest is backed up first.
TEST(StoreSchema, AStoreFromEachStepOpensAtTheLatest) {
    TestAppDir app(false);
    const std::vector<store::SchemaStep> all = steps_of(app);
    const QStringList fresh_schema = new_store_schema(app);
    for (std::size_t reached = 1; reached <= all.size(); ++reached) {
        SCOPED_TRACE(reached);
        const StoreFile store(app.file(QStringLiteral("step%1.db").arg(reached)));
        {
            sqlite3* handle = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(store.path()).constData(), &handle), SQLITE_OK);
            store::migrate(handle, {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(reached)});
            sqlite3_close(handle);
        }
        ASSERT_EQ(store.schema_version(), all[reached - 1].version);
        ASSERT_TRUE(store.exec("INSERT INTO account_group (name) VALUES ('留下')"));

        store::DB::open(store.path(), app.file("static/ins.sql"));
        EXPECT_EQ(store::account_group_select().at(0).name, QStringLiteral("留下"));
        store::DB::close();

        EXPECT_EQ(store.schema_version(), store::latest_schema_version(all));
        EXPECT_EQ(store.schema(), fresh_schema);
        EXPECT_EQ(QFile::exists(store.path() + QStringLiteral(".v%1.bak").arg(all[reached - 1].version)),
                  reached < all.size());
    }
}

// A store from a newer program is refused before anything touches it: the same bytes, no journal file, no
// backup, and no open store behind.
TEST(StoreSchema, AStoreFromANewerProgramIsRefusedAndLeftAsItWas) {
    TestAppDir app(false);
    const StoreFile store(app.file("db.db"));
    store::DB::open(store.path(), app.file("static/ins.sql"));
    store::account_group_create(QStringLiteral("新版本的组"));
    store::DB::close();
    const int latest = store::latest_schema_version(steps_of(app));
    ASSERT_TRUE(
        store.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA user_version = %1").arg(latest + 1)));
    const QByteArray bytes = test_support::read_bytes(store.path());
    const QStringList files = folder_listing(app.path());

    try {
        store::DB::open(store.path(), app.file("static/ins.sql"));
        FAIL() << "a newer store was opened";
    } catch (const store::StoreTooNew& refused) {
        EXPECT_EQ(refused.found(), latest + 1);
        EXPECT_EQ(refused.known(), latest);
    }

    EXPECT_THROW(store::DB::instance(), core::Error);
    EXPECT_EQ(test_support::read_bytes(store.path()), bytes);
    EXPECT_EQ(folder_listing(app.path()), files);
}

// Each step commits with its number or not at all: a failing step leaves the store as the step before left
// it, and the next start takes up from there.
TEST(StoreSchema, AFailedStepLeavesTheStoreAtTheStepBefore) {
    TestAppDir app(false);
    const StoreFile store(app.file("steps.db"));
    auto steps_with = [](bool second_fails) {
        return std::vector<store::SchemaStep>{
            {1, "first", [](sqlite3* h) { store::execute(h, "CREATE TABLE first (x TEXT)"); }},
            {2, "second", [second_fails](sqlite3* h) {
                 store::execute(h, "CREATE TABLE second (x TEXT)");
                 if (second_fails) store::execute(h, "INSERT INTO no_such_table VALUES (1)");
             }}};
    };
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(store.path()).constData(), &handle), SQLITE_OK);

    EXPECT_THROW(store::migrate(handle, steps_with(true)), core::Error);
    EXPECT_EQ(store.schema_version(), 1);
    EXPECT_EQ(store.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              QStringList{"first"});

    store::migrate(handle, steps_with(false));
    sqlite3_close(handle);
    EXPECT_EQ(store.schema_version(), 2);
    EXPECT_EQ(store.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              QStringList({"first", "second"}));
}
