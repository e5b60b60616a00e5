#include "db.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <cmath>
#include <memory>

#include "error.h"
#include "platform.h"

namespace db {

namespace {

std::unique_ptr<DB> the_db;

[[noreturn]] void fail(sqlite3* handle, const std::string& what) {
    throw core::Error(what + ": " + (handle ? sqlite3_errmsg(handle) : "no database"));
}

// One prepared statement with its bound values; finalised on every path.
class Statement {
  public:
    Statement(sqlite3* handle, const char* sql) : handle_(handle) {
        if (sqlite3_prepare_v2(handle, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(handle, sql);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const QString& value) {
        QByteArray utf8 = value.toUtf8();
        check(sqlite3_bind_text(stmt_, ++index_, utf8.constData(), static_cast<int>(utf8.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(qint64 value) {
        check(sqlite3_bind_int64(stmt_, ++index_, value));
        return *this;
    }
    Statement& bind(int value) { return bind(static_cast<qint64>(value)); }

    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(handle_, sqlite3_sql(stmt_));
    }
    void run() {
        while (step()) {
        }
    }

    QString text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, column)) : QString();
    }
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(handle_, "bind");
    }
    sqlite3* handle_;
    sqlite3_stmt* stmt_ = nullptr;
    int index_ = 0;
};

// Each call holds the store's lock for its statement, its fetch and its commit (autocommit).
template <typename Fn>
auto locked(Fn&& fn) {
    DB& store = DB::instance();
    std::lock_guard guard(store.lock());
    return fn(store.handle());
}

QString protect_password(const QString& password) {
    if (password.isEmpty()) return {};
    return QString::fromLatin1(platform::protect(password.toUtf8()).toBase64());
}

QString unprotect_password(const QString& stored) {
    if (stored.isEmpty()) return {};
    return QString::fromUtf8(platform::unprotect(QByteArray::fromBase64(stored.toLatin1())));
}

void run_schema(sqlite3* handle, const QString& schema_path) {
    QFile schema(schema_path);
    if (!schema.open(QIODevice::ReadOnly))
        throw core::Error("cannot read schema script " + schema_path.toStdString());
    QByteArray script = schema.readAll();
    char* message = nullptr;
    if (sqlite3_exec(handle, script.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw core::Error("schema script failed: " + text);
    }
}

sqlite3* open_file(const QString& path) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string text = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        throw core::Error("cannot open database " + path.toStdString() + ": " + text);
    }
    return handle;
}

// Builds the new database under a temporary name and moves it into place only once the schema ran,
// so a failed first start never leaves a db.db that looks installed.
void create_database(const QString& db_path, const QString& schema_path) {
    const QString building = db_path + QStringLiteral(".creating");
    QFile::remove(building);
    sqlite3* handle = open_file(building);
    try {
        run_schema(handle, schema_path);
    } catch (...) {
        sqlite3_close(handle);
        QFile::remove(building);
        throw;
    }
    sqlite3_close(handle);
    if (!QFile::rename(building, db_path)) {
        QFile::remove(building);
        throw core::Error("cannot move the new database to " + db_path.toStdString());
    }
}

AccountRecord account_from_row(const Statement& row) {
    AccountRecord record;
    record.id = row.integer(0);
    record.username = row.text(1);
    record.password = unprotect_password(row.text(2));
    record.upload_num = row.integer(3);
    record.upload_timeout = row.integer(4);
    record.keywords = row.text(5);
    record.catename = row.text(6);
    record.sub_catename = row.text(7);
    record.is_original = row.integer(8) == 1;
    record.is_open = static_cast<int>(row.integer(9));
    record.cookie_expired_at = row.integer(10);
    record.is_set_keywords = static_cast<int>(row.integer(11));
    record.gid = row.integer(12);
    return record;
}

}  // namespace

void DB::open(const QString& db_path, const QString& schema_path) {
    if (!QFile::exists(db_path)) create_database(db_path, schema_path);
    the_db.reset(new DB(open_file(db_path)));
}

DB& DB::instance() {
    if (!the_db) throw core::Error("the database is not open");
    return *the_db;
}

void DB::close() {
    the_db.reset();
}

DB::~DB() {
    sqlite3_close(handle_);
}

void video_insert(const VideoItem& item) {
    locked([&](sqlite3* h) {
        Statement(h,
                  "INSERT INTO video (video_title, video_desc, image_path, video_path, original, keys) "
                  "VALUES (?, ?, ?, ?, ?, ?)")
            .bind(item.video_title)
            .bind(item.video_desc)
            .bind(item.image_path)
            .bind(item.video_path)
            .bind(item.original)
            .bind(item.keys.join(QLatin1Char(',')))
            .run();
    });
}

void video_delete(qint64 id) {
    locked([&](sqlite3* h) { Statement(h, "DELETE FROM video WHERE id = ?").bind(id).run(); });
}

std::vector<VideoItem> video_list() {
    return locked([](sqlite3* h) {
        Statement rows(h,
                       "SELECT id, video_title, video_desc, image_path, video_path, original, keys "
                       "FROM video ORDER BY id DESC LIMIT 100");
        std::vector<VideoItem> items;
        while (rows.step()) {
            VideoItem item;
            item.id = rows.integer(0);
            item.video_title = rows.text(1);
            item.video_desc = rows.text(2);
            item.image_path = rows.text(3);
            item.video_path = rows.text(4);
            item.original = static_cast<int>(rows.integer(5));
            item.keys = rows.text(6).split(QLatin1Char(','));
            items.push_back(std::move(item));
        }
        return items;
    });
}

SettingsMap setting_common_select() {
    return locked([](sqlite3* h) {
        Statement rows(h, "SELECT * FROM setting");
        SettingsMap settings;
        while (rows.step()) settings[rows.text(1)] = rows.text(2);
        return settings;
    });
}

bool setting_common_update(const SettingsList& settings) {
    for (const auto& [key, value] : settings) {
        bool exists = locked([&](sqlite3* h) {
            Statement row(h, "SELECT id FROM setting WHERE key = ?");
            row.bind(key);
            return row.step();
        });
        locked([&](sqlite3* h) {
            if (exists)
                Statement(h, "UPDATE setting SET value = ? WHERE key = ?").bind(value).bind(key).run();
            else
                Statement(h, "INSERT INTO setting (key, value) VALUES (?, ?)").bind(key).bind(value).run();
        });
    }
    return true;
}

AccountMap setting_account_select(qint64 gid, std::optional<int> is_open) {
    return locked([&](sqlite3* h) {
        const char* columns =
            "SELECT id, username, password, upload_num, upload_timeout, keywords, catename, sub_catename, "
            "is_original, is_open, cookie_expired_at, is_set_keywords, gid, platform_tag FROM account ";
        std::string sql =
            std::string(columns) + (is_open ? "WHERE gid = ? AND is_open = ?" : "WHERE gid = ?");
        Statement rows(h, sql.c_str());
        rows.bind(gid);
        if (is_open) rows.bind(*is_open);
        AccountMap accounts;
        while (rows.step()) accounts[rows.text(13)] = account_from_row(rows);
        return accounts;
    });
}

bool setting_account_update(const std::vector<AccountItem>& items) {
    for (const AccountItem& item : items) {
        const QString password = protect_password(item.password);
        std::optional<qint64> id = locked([&](sqlite3* h) -> std::optional<qint64> {
            Statement row(h, "SELECT id FROM account WHERE platform_tag = ? AND gid = ?");
            row.bind(item.platform_tag).bind(item.gid);
            if (row.step()) return row.integer(0);
            return std::nullopt;
        });
        locked([&](sqlite3* h) {
            if (id) {
                Statement(h,
                          "UPDATE account SET password = ?, catename = ?, sub_catename = ?, is_original = ?, "
                          "is_open = ?, username = ?, is_set_keywords = ? WHERE id = ?")
                    .bind(password)
                    .bind(item.catename)
                    .bind(item.sub_catename)
                    .bind(item.is_original)
                    .bind(item.is_open)
                    .bind(item.username)
                    .bind(item.is_set_keywords)
                    .bind(*id)
                    .run();
            } else {
                Statement(h,
                          "INSERT INTO account (platform_tag, username, password, catename, sub_catename, "
                          "is_original, is_open, gid, is_set_keywords) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .bind(item.platform_tag)
                    .bind(item.username)
                    .bind(password)
                    .bind(item.catename)
                    .bind(item.sub_catename)
                    .bind(item.is_original)
                    .bind(item.is_open)
                    .bind(item.gid)
                    .bind(item.is_set_keywords)
                    .run();
            }
        });
    }
    return true;
}

void setting_account_update_cookie_expired_time(qint64 account_id, double days) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 expires = now + static_cast<qint64>(std::llround(days * 24 * 3600));
    locked([&](sqlite3* h) {
        Statement(h, "UPDATE account SET cookie_expired_at = ? WHERE id = ?")
            .bind(expires)
            .bind(account_id)
            .run();
    });
}

std::vector<GroupRecord> account_group_select() {
    return locked([](sqlite3* h) {
        Statement rows(h, "SELECT id, name FROM account_group");
        std::vector<GroupRecord> groups;
        while (rows.step()) groups.push_back({rows.integer(0), rows.text(1)});
        return groups;
    });
}

void account_group_create(const QString& name) {
    locked([&](sqlite3* h) { Statement(h, "INSERT INTO account_group (name) VALUES (?)").bind(name).run(); });
}

void account_group_delete(qint64 id) {
    locked([&](sqlite3* h) { Statement(h, "DELETE FROM account_group WHERE id = ?").bind(id).run(); });
    locked([&](sqlite3* h) { Statement(h, "DELETE FROM account WHERE gid = ?").bind(id).run(); });
}

namespace {

constexpr const char* kMusicColumns =
    "SELECT music_id, music_name, music_third_url, music_logo, music_path, music_duration FROM music";

MusicRecord music_from_row(const Statement& row) {
    return {row.integer(0), row.text(1), row.text(2), row.text(3), row.text(4), row.integer(5)};
}

}  // namespace

std::vector<MusicRecord> db_music_datalist() {
    return locked([](sqlite3* h) {
        Statement rows(h, kMusicColumns);
        std::vector<MusicRecord> records;
        while (rows.step()) records.push_back(music_from_row(rows));
        return records;
    });
}

std::optional<MusicRecord> db_music_find(qint64 music_id) {
    return locked([&](sqlite3* h) -> std::optional<MusicRecord> {
        Statement row(h, (std::string(kMusicColumns) + " WHERE music_id = ?").c_str());
        row.bind(music_id);
        if (row.step()) return music_from_row(row);
        return std::nullopt;
    });
}

void db_music_update(const std::vector<MusicRecord>& records) {
    for (const MusicRecord& record : records) {
        bool exists = db_music_find(record.music_id).has_value();
        locked([&](sqlite3* h) {
            if (exists) {
                Statement(
                    h,
                    "UPDATE music SET music_name = ?, music_third_url = ?, music_logo = ?, music_path = ?, "
                    "music_duration = ? WHERE music_id = ?")
                    .bind(record.music_name)
                    .bind(record.music_third_url)
                    .bind(record.music_logo)
                    .bind(record.music_path)
                    .bind(record.music_duration)
                    .bind(record.music_id)
                    .run();
            } else {
                Statement(h,
                          "INSERT INTO music (music_id, music_name, music_third_url, music_logo, music_path, "
                          "music_duration) VALUES (?, ?, ?, ?, ?, ?)")
                    .bind(record.music_id)
                    .bind(record.music_name)
                    .bind(record.music_third_url)
                    .bind(record.music_logo)
                    .bind(record.music_path)
                    .bind(record.music_duration)
                    .run();
            }
        });
    }
}

}  // namespace db
