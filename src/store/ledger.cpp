/*
 * Keeps the history of publishing: one publish_run row per started run and one publish_record row
 * per item, account and platform in it. ledger_run_create writes both as queued, ledger_running
 * and ledger_finish then move single records on, and ledger_recover settles those that an
 * interrupted program left queued or running. A retry goes from ledger_retry_targets back into
 * ledger_run_create, which checks the old records again and marks them retried. Writes go through
 * in_transaction and reads through locked, so both need an open DB; check_ledger_tables alone
 * works on a bare handle, because DB::open calls it before the shared connection exists.
 */
#include "ledger.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/error.h"
#include "db_access.h"
#include "schema_migrations.h"

namespace store {

namespace {

// row_from reads these columns by position, so a column added or moved here has to change there
// too. The trailing space lets callers append their WHERE directly.
constexpr const char* kRowColumns =
    "SELECT id, run_id, updated_at, group_name, platform_tag, account_name, account_id, video_title, state, "
    "step, reason, evidence FROM publish_record ";

// The record is the newest of its item on its account and platform: no later run has taken the item up.
// Records without a task item stand alone.
constexpr const char* kNewestOfItem =
    " NOT EXISTS (SELECT 1 FROM publish_record later WHERE publish_record.video_id != 0"
    " AND later.video_id = publish_record.video_id AND later.account_id = publish_record.account_id"
    " AND later.platform_tag = publish_record.platform_tag AND later.id > publish_record.id)";

// A record's reason after adding this text: warnings noted earlier come first.
constexpr const char* kAppendReason =
    "reason = CASE WHEN ?1 = '' THEN reason WHEN reason = '' THEN ?1 ELSE reason || '；' || ?1 END";

// The two outcomes of an interruption: this one goes with state failed, for records that had not
// passed the submit; the next goes with unconfirmed, for those that had and may already be public.
const QString kInterrupted = QStringLiteral("程序中断");
const QString kInterruptedAfterSubmit = QStringLiteral("程序中断于提交之后，可能已发布，请先在平台后台确认");

// Whole seconds since the epoch, the unit that ledger_prune counts back in and that mark_retried
// formats for the operator.
qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

// Expects a row selected with kRowColumns. A state key this program does not know reads as failed,
// so the row still shows instead of breaking the list.
LedgerRow row_from(const SqlStatement& row) {
    LedgerRow record;
    record.id = row.integer(0);
    record.run_id = row.integer(1);
    record.updated_at = row.integer(2);
    record.group_name = row.text(3);
    record.platform_tag = row.text(4);
    record.account_name = row.text(5);
    record.account_id = row.integer(6);
    record.video_title = row.text(7);
    record.state = ledger_state_from_key(row.text(8)).value_or(LedgerState::failed);
    record.step = row.text(9);
    record.reason = row.text(10);
    record.evidence = row.text(11);
    return record;
}

// "?, ?, ?" for n values.
QByteArray placeholders(std::size_t count) {
    QByteArray text;
    for (std::size_t i = 0; i < count; ++i) text += i ? ", ?" : "?";
    return text;
}

// Stores a copy of the item's title, texts and paths, so a later retry can rebuild the item from
// the record alone. Step, reason, evidence and past_submit are not named here and start with the
// schema's defaults.
void insert_record(sqlite3* h, qint64 run, qint64 gid, const QString& group_name, const LedgerTarget& target,
                   VideoItem& item, qint64 at) {
    SqlStatement(
        h,
        "INSERT INTO publish_record (run_id, gid, group_name, platform_tag, account_id, account_name, "
        "video_id, video_title, video_desc, video_path, image_path, original, keys, state, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'queued', ?)")
        .bind(run)
        .bind(gid)
        .bind(group_name)
        .bind(target.platform_tag)
        .bind(target.account_id)
        .bind(target.account_name)
        .bind(item.id)
        .bind(item.video_title)
        .bind(item.video_desc)
        .bind(item.video_path)
        .bind(item.image_path)
        .bind(item.original)
        .bind(item.keys.join(QLatin1Char(',')))
        .bind(at)
        .run();
    // Has to be read before another insert on this connection; the caller's transaction holds the
    // store's lock, so no other thread can get in between. The id on the item is what links it to
    // its record.
    item.ledger_record = sqlite3_last_insert_rowid(h);
}

// A retry keeps only the items whose record is still failed or unconfirmed and still the item's newest.
void keep_still_open(sqlite3* h, LedgerTarget& target) {
    // No sources means a fresh run, not a retry: its items are all kept as they are.
    if (target.sources.empty()) return;
    std::vector<VideoItem> items;
    std::vector<qint64> sources;
    // items and sources run in parallel: sources[i] is the record that items[i] was rebuilt from.
    // Both are filtered together so the pairing survives.
    for (std::size_t i = 0; i < target.items.size() && i < target.sources.size(); ++i) {
        SqlStatement open(h, QByteArray("SELECT 1 FROM publish_record WHERE id = ? AND state IN ('failed', "
                                        "'unconfirmed') AND") +
                                 kNewestOfItem);
        open.bind(target.sources[i]);
        if (!open.step()) continue;
        items.push_back(target.items[i]);
        sources.push_back(target.sources[i]);
    }
    // The caller's target is changed too: after ledger_run_create it holds just the items that
    // were really queued.
    target.items = std::move(items);
    target.sources = std::move(sources);
}

// The history names the later run by its start, the time the operator sees on its records.
void mark_retried(sqlite3* h, qint64 source, qint64 at) {
    // The numbered parameters let the note be bound once though kAppendReason uses it three times.
    // State retried takes the record out of what keep_still_open accepts, which is the only guard
    // for records with video_id 0, as kNewestOfItem lets those through every time.
    SqlStatement(h, QByteArray("UPDATE publish_record SET ")
                        .append(kAppendReason)
                        .append(", state = 'retried', updated_at = ?2 WHERE id = ?3"))
        .bind(QStringLiteral("已于%1重发")
                  .arg(QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))))
        .bind(at)
        .bind(source)
        .run();
}

}  // namespace

namespace {

// Checked in this order, so when both tables are at fault the message names publish_run.
const char* const kLedgerTables[] = {"publish_run", "publish_record"};
// Indexes follow a renamed table and keep their names, so an index missing from this list would
// stay with the table set aside.
const char* const kLedgerIndexes[] = {"publish_record_by_run", "publish_record_by_time",
                                      "publish_record_by_video", "publish_record_by_account"};

struct Column {
    QString name;
    bool required = false;  // NOT NULL without a default: every insert must name it
};

std::vector<Column> columns_of(sqlite3* handle, const char* table) {
    SqlStatement rows(handle, QByteArray("PRAGMA table_info(") + table + ")");
    std::vector<Column> columns;
    while (rows.step()) columns.push_back({rows.text(1), rows.integer(3) != 0 && rows.text(4).isEmpty()});
    return columns;
}

// The columns as the schema makes them, read from a scratch copy so they are spelled only in the schema.
std::map<QString, std::vector<Column>> expected_columns() {
    sqlite3* scratch = nullptr;
    if (sqlite3_open(":memory:", &scratch) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it has to be closed all the
        // same.
        sqlite3_close(scratch);
        throw core::Error("cannot open a scratch database");
    }
    std::map<QString, std::vector<Column>> expected;
    try {
        execute(scratch, ledger_tables_sql());
        for (const char* table : kLedgerTables)
            expected[QString::fromLatin1(table)] = columns_of(scratch, table);
    } catch (...) {
        sqlite3_close(scratch);
        throw;
    }
    sqlite3_close(scratch);
    return expected;
}

// What is wrong with an existing ledger table, in a few words; empty when it can be used as it is.
QString fault_of(const std::vector<Column>& found, const std::vector<Column>& wanted) {
    // A table that is not there is no fault: there are no old rows to keep aside.
    if (found.empty()) return {};
    const auto has = [&found](const QString& name) {
        return std::any_of(found.begin(), found.end(), [&](const Column& c) { return c.name == name; });
    };
    // Missing columns are reported first, all of them in one message, because the statements here
    // name them and would fail.
    QStringList missing;
    for (const Column& column : wanted)
        if (!has(column.name)) missing << column.name;
    if (!missing.isEmpty()) return QStringLiteral("缺少列 ") + missing.join(QStringLiteral("、"));
    // Extra columns matter only when required: insert_record does not name them, so each insert
    // would be refused. An extra column that may be NULL or has a default passes.
    QStringList demanded;
    for (const Column& column : found) {
        const bool ours =
            std::any_of(wanted.begin(), wanted.end(), [&](const Column& c) { return c.name == column.name; });
        if (!ours && column.required) demanded << column.name;
    }
    if (!demanded.isEmpty()) return QStringLiteral("多出必填列 ") + demanded.join(QStringLiteral("、"));
    return {};
}

}  // namespace

// Returns an empty text when the tables can be used, otherwise one sentence for the operator,
// which DB::open adds to its notices. Types and constraints are not compared, just column names
// and required extras.
QString check_ledger_tables(sqlite3* handle) {
    const std::map<QString, std::vector<Column>> expected = expected_columns();
    QString damaged;
    QString fault;
    for (const char* table : kLedgerTables) {
        fault = fault_of(columns_of(handle, table), expected.at(QString::fromLatin1(table)));
        if (!fault.isEmpty()) {
            damaged = QString::fromLatin1(table);
            break;
        }
    }
    if (damaged.isEmpty()) return {};
    // Runs and records belong together: both are kept aside, so old records never join new runs' numbers.
    const QString suffix = QStringLiteral("_damaged_") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QStringList kept;
    // Written out instead of using in_transaction, which asks DB::instance() for the connection
    // and would throw while DB::open is still running. SQLite can roll back renames, dropped
    // indexes and new tables, so a failure part-way leaves the old tables under their own names.
    execute(handle, "BEGIN IMMEDIATE");
    try {
        // The kept table's indexes would hold our index names, which the new tables need.
        for (const char* index : kLedgerIndexes)
            execute(handle, (QByteArray("DROP INDEX IF EXISTS ") + index).constData());
        for (const char* table : kLedgerTables) {
            // One of the two may not exist; then there is nothing to rename, and the message names
            // only the table kept.
            if (columns_of(handle, table).empty()) continue;
            const QString aside = QString::fromLatin1(table) + suffix;
            execute(handle,
                    (QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QString::fromLatin1(table), aside))
                        .toUtf8()
                        .constData());
            kept << aside;
        }
        execute(handle, ledger_tables_sql());
        execute(handle, "COMMIT");
    } catch (...) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return QStringLiteral("发布记录表 %1 与本程序不符（%2），已改名为 %3 保留，并新建了空的发布记录表。")
        .arg(damaged, fault, kept.join(QStringLiteral("、")));
}

// Returns the new run's id, or 0 when a retry finds nothing left to queue. targets is changed in
// place: items no longer open are dropped and each remaining item gets its ledger_record. Run,
// records and retried marks are committed together, so a failure leaves the old records open for
// another try.
qint64 ledger_run_create(qint64 gid, const QString& group_name, std::vector<LedgerTarget>& targets) {
    qint64 run = 0;
    const qint64 at = now();
    in_transaction([&](sqlite3* h) {
        // Checked inside the write, so two retries of one record started together queue it once.
        const bool retry = std::any_of(targets.begin(), targets.end(),
                                       [](const LedgerTarget& target) { return !target.sources.empty(); });
        // Has to come before the inserts: a new record for the same item, account and platform has
        // a higher id, and its source would no longer count as the newest.
        for (LedgerTarget& target : targets) keep_still_open(h, target);
        // Of two retries of the same record, the second waits for the write lock, then finds the
        // record already marked retried and ends here without an empty run. A fresh run never
        // takes this way out.
        if (retry && std::all_of(targets.begin(), targets.end(),
                                 [](const LedgerTarget& target) { return target.items.empty(); }))
            return;
        SqlStatement(h, "INSERT INTO publish_run (started_at, gid, group_name) VALUES (?, ?, ?)")
            .bind(at)
            .bind(gid)
            .bind(group_name)
            .run();
        run = sqlite3_last_insert_rowid(h);
        for (LedgerTarget& target : targets) {
            for (VideoItem& item : target.items) insert_record(h, run, gid, group_name, target, item, at);
            for (qint64 source : target.sources) mark_retried(h, source, at);
        }
    });
    return run;
}

// past_submit only rises: once a step has passed true, max(1, 0) keeps it at 1 even if a later
// step passes false. ledger_recover relies on that to tell an item that may be public from one
// that is not.
void ledger_running(qint64 record, const QString& step, bool past_submit) {
    in_transaction([&](sqlite3* h) {
        SqlStatement(h,
                     "UPDATE publish_record SET state = 'running', step = ?, "
                     "past_submit = max(past_submit, ?), updated_at = ? WHERE id = ?")
            .bind(step)
            .bind(past_submit ? 1 : 0)
            .bind(now())
            .bind(record)
            .run();
    });
}

// Adds a warning without touching state or updated_at, so the record keeps its place in lists
// ordered by time. An empty note changes nothing.
void ledger_note(qint64 record, const QString& note) {
    in_transaction([&](sqlite3* h) {
        SqlStatement(h,
                     QByteArray("UPDATE publish_record SET ").append(kAppendReason).append(" WHERE id = ?2"))
            .bind(note)
            .bind(record)
            .run();
    });
}

// The reason is appended, so warnings from ledger_note stay in front: "a" noted earlier and "b"
// given here become "a；b". Evidence is replaced.
void ledger_finish(qint64 record, LedgerState state, const QString& reason, const QString& evidence) {
    in_transaction([&](sqlite3* h) {
        SqlStatement(h, QByteArray("UPDATE publish_record SET ")
                            .append(kAppendReason)
                            .append(", state = ?2, evidence = ?3, updated_at = ?4 WHERE id = ?5"))
            .bind(reason)
            .bind(ledger_state_key(state))
            .bind(evidence)
            .bind(now())
            .bind(record)
            .run();
    });
}

// Treats every queued or running record as left over from an interrupted program, so it must not
// run while a run is in progress: it would close that run's records as well.
LedgerRecovery ledger_recover() {
    LedgerRecovery found;
    in_transaction([&](sqlite3* h) {
        // Read before the updates, which move the rows out of the two states selected here. The
        // sums split each run the way the updates will: three queued records and one running past
        // its submit give 3 and 1. If the run's own row is gone, the group name comes from the
        // records and the start reads 0.
        SqlStatement runs(h,
                          "SELECT r.run_id, coalesce(p.group_name, r.group_name), coalesce(p.started_at, 0), "
                          "sum(r.past_submit = 0 OR r.state = 'queued'), "
                          "sum(r.past_submit = 1 AND r.state = 'running') "
                          "FROM publish_record r LEFT JOIN publish_run p ON p.id = r.run_id "
                          "WHERE r.state IN ('queued', 'running') GROUP BY r.run_id ORDER BY r.run_id");
        while (runs.step())
            found.runs.push_back({runs.integer(0), runs.text(1), runs.integer(2),
                                  static_cast<int>(runs.integer(3)), static_cast<int>(runs.integer(4))});
        const qint64 at = now();
        // Must come before the next update, which takes whatever is still queued or running; the
        // other way round, items that may be public would be marked failed and offered for retry
        // without a check.
        SqlStatement(h,
                     "UPDATE publish_record SET state = 'unconfirmed', reason = ?, updated_at = ? "
                     "WHERE state = 'running' AND past_submit = 1")
            .bind(kInterruptedAfterSubmit)
            .bind(at)
            .run();
        // sqlite3_changes counts the latest update only, so it is read before the next one runs.
        found.unconfirmed = sqlite3_changes(h);
        SqlStatement(h,
                     "UPDATE publish_record SET state = 'failed', reason = ?, updated_at = ? "
                     "WHERE state IN ('queued', 'running')")
            .bind(kInterrupted)
            .bind(at)
            .run();
        found.failed = sqlite3_changes(h);
    });
    return found;
}

// Returns the number of records removed; runs are not counted. Age is measured from a record's
// last change, not from the start of its run, so a run can lose some records and keep others.
int ledger_prune(int keep_days) {
    int removed = 0;
    in_transaction([&](sqlite3* h) {
        // The cast comes before the multiplication because 24856 days in seconds no longer fit a
        // 32-bit int. With keep_days 30 the limit lies 2592000 seconds back.
        SqlStatement(h, "DELETE FROM publish_record WHERE updated_at < ?")
            .bind(now() - static_cast<qint64>(keep_days) * 24 * 3600)
            .run();
        removed = sqlite3_changes(h);
        // A run goes once its last record is gone, so this has to follow the delete above.
        SqlStatement(h, "DELETE FROM publish_run WHERE id NOT IN (SELECT run_id FROM publish_record)").run();
    });
    return removed;
}

// Gives ids only, newest change first; ledger_rows loads the rows for them in the same order. from
// is included and to is not, so neighbouring periods share no record, and a to of 0 leaves the end
// open.
std::vector<qint64> ledger_find(const LedgerFilter& filter) {
    QByteArray sql = "SELECT id FROM publish_record WHERE updated_at >= ?";
    if (filter.to > 0) sql += " AND updated_at < ?";
    if (filter.gid) sql += " AND gid = ?";
    if (!filter.platform_tag.isEmpty()) sql += " AND platform_tag = ?";
    if (filter.state) sql += " AND state = ?";
    // instr takes the text literally, so % and _ in a title search are no wildcards, and upper and
    // lower case differ.
    if (!filter.title_contains.isEmpty()) sql += " AND instr(video_title, ?) > 0";
    sql += " ORDER BY updated_at DESC, id DESC";
    return locked([&](sqlite3* h) {
        SqlStatement rows(h, sql);
        // The values are bound by position, so these conditions must repeat those above in the
        // same order.
        rows.bind(filter.from);
        if (filter.to > 0) rows.bind(filter.to);
        if (filter.gid) rows.bind(*filter.gid);
        if (!filter.platform_tag.isEmpty()) rows.bind(filter.platform_tag);
        if (filter.state) rows.bind(ledger_state_key(*filter.state));
        if (!filter.title_contains.isEmpty()) rows.bind(filter.title_contains);
        std::vector<qint64> ids;
        while (rows.step()) ids.push_back(rows.integer(0));
        return ids;
    });
}

// The account's latest settled record, or nothing if it has none; queued and running ones are
// passed over because their outcome is still open. The id decides between records changed in the
// same second.
std::optional<LedgerRow> ledger_last_of_account(qint64 account_id) {
    return locked([&](sqlite3* h) -> std::optional<LedgerRow> {
        SqlStatement rows(h, QByteArray(kRowColumns) +
                                 "WHERE account_id = ? AND state NOT IN ('queued', 'running') "
                                 "ORDER BY updated_at DESC, id DESC LIMIT 1");
        rows.bind(account_id);
        if (!rows.step()) return std::nullopt;
        return row_from(rows);
    });
}

// Keeps the order of ids, which the IN query does not promise, by collecting the rows in a map
// first. An id whose record has since been pruned is left out, so the result can be shorter than
// ids.
std::vector<LedgerRow> ledger_rows(const std::vector<qint64>& ids) {
    // SQLite takes at most a few hundred bound values per statement on older builds.
    constexpr std::size_t kChunk = 200;
    std::unordered_map<qint64, LedgerRow> found;
    locked([&](sqlite3* h) {
        // 450 ids make three queries of 200, 200 and 50. They run under one lock, so no other
        // thread writes through this connection between them.
        for (std::size_t first = 0; first < ids.size(); first += kChunk) {
            const std::size_t count = std::min(kChunk, ids.size() - first);
            SqlStatement rows(h, QByteArray(kRowColumns) + "WHERE id IN (" + placeholders(count) + ")");
            for (std::size_t i = 0; i < count; ++i) rows.bind(ids[first + i]);
            while (rows.step()) {
                LedgerRow row = row_from(rows);
                found.emplace(row.id, std::move(row));
            }
        }
    });
    std::vector<LedgerRow> ordered;
    ordered.reserve(ids.size());
    // Rows are moved out of the map, so each id should appear once in ids, as ledger_find returns
    // them.
    for (qint64 id : ids)
        if (auto it = found.find(id); it != found.end()) ordered.push_back(std::move(it->second));
    return ordered;
}

// Records whose item a later run has taken up on the same account and platform are left out, so an
// old run does not list work already queued again.
std::vector<LedgerRow> ledger_run_rows(qint64 run_id, LedgerState state) {
    return locked([&](sqlite3* h) {
        SqlStatement rows(h, QByteArray(kRowColumns) + "WHERE run_id = ? AND state = ? AND" + kNewestOfItem +
                                 " ORDER BY id");
        rows.bind(run_id).bind(ledger_state_key(state));
        std::vector<LedgerRow> found;
        while (rows.step()) found.push_back(row_from(rows));
        return found;
    });
}

// Failed records are taken without asking; an unconfirmed one may already be public and is taken
// only if the caller names its id. The result can go straight to ledger_run_create, which checks
// it again inside its write.
std::vector<LedgerTarget> ledger_retry_targets(qint64 run_id, const std::vector<qint64>& unconfirmed) {
    // Columns 3 to 9 stand in the order video_item_from reads, with the cover before the video,
    // unlike in insert_record; the record id follows as 10. With no unconfirmed ids the list
    // becomes IN (), which SQLite accepts and which matches nothing.
    const QByteArray sql =
        "SELECT platform_tag, account_id, account_name, video_id, video_title, video_desc, image_path, "
        "video_path, original, keys, id FROM publish_record WHERE run_id = ? AND (state = 'failed' OR "
        "(state = 'unconfirmed' AND id IN (" +
        placeholders(unconfirmed.size()) + "))) AND" + kNewestOfItem + " ORDER BY id";
    return locked([&](sqlite3* h) {
        SqlStatement rows(h, sql);
        rows.bind(run_id);
        for (qint64 id : unconfirmed) rows.bind(id);
        std::vector<LedgerTarget> targets;
        // Maps platform and account to a position in targets, not to a pointer, because the vector
        // moves its elements as it grows. Targets come out in the order of their first record:
        // accounts 5, 8, 5 on one platform give two targets, the first with two items.
        std::map<std::pair<QString, qint64>, std::size_t> index;
        while (rows.step()) {
            const auto key = std::make_pair(rows.text(0), rows.integer(1));
            auto [at, added] = index.emplace(key, targets.size());
            if (added) targets.push_back({key.first, key.second, rows.text(2), {}});
            // Item and source are added together, which gives keep_still_open the matching
            // positions it needs.
            targets[at->second].items.push_back(video_item_from(rows, 3));
            targets[at->second].sources.push_back(rows.integer(10));
        }
        return targets;
    });
}

// Throws for an unknown run, which includes one whose records ledger_prune has all removed.
LedgerGroup ledger_run_group(qint64 run_id) {
    return locked([&](sqlite3* h) {
        SqlStatement row(h, "SELECT gid, group_name FROM publish_run WHERE id = ?");
        row.bind(run_id);
        if (!row.step()) throw core::Error("no publish run " + std::to_string(run_id));
        return LedgerGroup{row.integer(0), row.text(1)};
    });
}

// One entry per gid, taken from the runs themselves, so a group shows here as long as one of its
// runs is kept. If its runs carry different names, SQLite takes the name from one of them.
std::vector<LedgerGroup> ledger_groups() {
    return locked([](sqlite3* h) {
        SqlStatement rows(h, "SELECT gid, group_name FROM publish_run GROUP BY gid ORDER BY gid");
        std::vector<LedgerGroup> groups;
        while (rows.step()) groups.push_back({rows.integer(0), rows.text(1)});
        return groups;
    });
}

// The state of each item per platform, from the record with the highest id whichever account it
// belongs to: with records 12 and 15 for one item on one platform under two accounts, only 15
// counts. Items never queued have no entry.
std::vector<LedgerItemState> ledger_item_states(const std::vector<qint64>& video_ids) {
    if (video_ids.empty()) return {};
    const QByteArray sql =
        "SELECT video_id, platform_tag, state, reason FROM publish_record WHERE id IN (SELECT max(id) FROM "
        "publish_record WHERE video_id IN (" +
        placeholders(video_ids.size()) + ") GROUP BY video_id, platform_tag) ORDER BY id";
    return locked([&](sqlite3* h) {
        SqlStatement rows(h, sql);
        for (qint64 id : video_ids) rows.bind(id);
        std::vector<LedgerItemState> states;
        while (rows.step())
            states.push_back({rows.integer(0), rows.text(1),
                              ledger_state_from_key(rows.text(2)).value_or(LedgerState::failed),
                              rows.text(3)});
        return states;
    });
}

}  // namespace store
