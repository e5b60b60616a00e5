/*
 * Records publishing runs in SQLite: a publish_run row for the run and a publish_record row for
 * each video of each target. ledger_run_create inserts the records as queued and hands their ids
 * back through the items; ledger_running, ledger_note and ledger_finish then update one record by
 * that id. ledger_recover settles records that an interrupted program left queued or running, and
 * the queries serve listings and retries. Writes go through in_transaction and reads through
 * locked.
 */
#include "ledger.h"

#include <QDateTime>
#include <map>
#include <optional>
#include <unordered_map>

#include "db_access.h"
#include "error.h"

namespace db {

namespace {

// The column order is a contract with row_from, which reads by position: a column added or moved
// here must change there too. The trailing space lets callers append their WHERE clause directly.
constexpr const char* kRowColumns =
    "SELECT id, run_id, updated_at, group_name, platform_tag, account_name, account_id, video_title, state, "
    "step, reason, evidence FROM publish_record ";

// A record's reason after adding this text: warnings noted earlier come first.
constexpr const char* kAppendReason =
    "reason = CASE WHEN ?1 = '' THEN reason WHEN reason = '' THEN ?1 ELSE reason || '；' || ?1 END";

const QString kInterrupted = QStringLiteral("程序中断");
const QString kInterruptedAfterSubmit = QStringLiteral("程序中断于提交之后，可能已发布，请先在平台后台确认");

qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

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
    // A state key that is not recognised reads as failed, so an odd row still appears in listings
    // instead of breaking them.
    record.state = ledger_state_from_key(row.text(8)).value_or(LedgerState::failed);
    record.step = row.text(9);
    record.reason = row.text(10);
    record.evidence = row.text(11);
    return record;
}

// "?, ?, ?" for n values.
QByteArray placeholders(std::size_t count) {
    // A count of 0 gives an empty text. SQLite accepts the resulting IN () and matches nothing,
    // which ledger_retry_targets relies on when no unconfirmed records are passed.
    QByteArray text;
    for (std::size_t i = 0; i < count; ++i) text += i ? ", ?" : "?";
    return text;
}

// The bind calls follow the column list by position, with the state fixed as 'queued' in the SQL,
// so a new column needs its bind at the matching place.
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
    // Must be read before anything else is inserted on this connection, as SQLite remembers only
    // the latest row id.
    item.ledger_record = sqlite3_last_insert_rowid(h);
}

}  // namespace

qint64 ledger_run_create(qint64 gid, const QString& group_name, std::vector<LedgerTarget>& targets) {
    qint64 run = 0;
    // Taken once, so the run and all its records carry the same time.
    const qint64 at = now();
    in_transaction([&](sqlite3* h) {
        SqlStatement(h, "INSERT INTO publish_run (started_at, gid, group_name) VALUES (?, ?, ?)")
            .bind(at)
            .bind(gid)
            .bind(group_name)
            .run();
        run = sqlite3_last_insert_rowid(h);
        // The references matter: insert_record writes the new record id into the caller's own
        // items, and a copy would lose it.
        for (LedgerTarget& target : targets)
            for (VideoItem& item : target.items) insert_record(h, run, gid, group_name, target, item, at);
    });
    return run;
}

void ledger_running(qint64 record, const QString& step, bool past_submit) {
    // The two-argument max makes past_submit sticky: once it is 1, a later step that passes false
    // leaves it at 1. ledger_recover depends on this to tell what may already be published.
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

void ledger_note(qint64 record, const QString& note) {
    // The numbered parameter ?1 stands in several places of kAppendReason but is bound once, so
    // the id has to be ?2. With reason "A" a note "B" gives "A；B", and an empty note changes
    // nothing. updated_at stays as it was, so a note affects neither listing order nor pruning
    // age.
    in_transaction([&](sqlite3* h) {
        SqlStatement(h,
                     QByteArray("UPDATE publish_record SET ").append(kAppendReason).append(" WHERE id = ?2"))
            .bind(note)
            .bind(record)
            .run();
    });
}

// Adds the reason to earlier notes but replaces the evidence. Both kAppendReason and the columns
// after it use numbered parameters, so the binds must keep the order ?1 to ?5.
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

// Neither update is limited to a run, so this belongs before new publishing starts; records of a
// run in progress would be closed as interrupted. The reason is overwritten here, so earlier notes
// on these records are lost.
LedgerRecovery ledger_recover() {
    LedgerRecovery found;
    in_transaction([&](sqlite3* h) {
        const qint64 at = now();
        // Has to run before the second update, which takes every record still running: in the
        // other order, records past submission would be marked failed and be retried without the
        // operator naming them.
        SqlStatement(h,
                     "UPDATE publish_record SET state = 'unconfirmed', reason = ?, updated_at = ? "
                     "WHERE state = 'running' AND past_submit = 1")
            .bind(kInterruptedAfterSubmit)
            .bind(at)
            .run();
        // sqlite3_changes reports only the latest statement, so the count is taken before the next
        // update.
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

// The count returned covers records, not runs. With keep_days 30 the cutoff lies 2,592,000 seconds
// back; the cast to qint64 comes before the multiplication because an int would overflow above
// 24,855 days.
int ledger_prune(int keep_days) {
    int removed = 0;
    in_transaction([&](sqlite3* h) {
        SqlStatement(h, "DELETE FROM publish_record WHERE updated_at < ?")
            .bind(now() - static_cast<qint64>(keep_days) * 24 * 3600)
            .run();
        removed = sqlite3_changes(h);
        // Runs after the records are gone, so a run disappears together with its last record, and
        // one that still has a newer record stays.
        SqlStatement(h, "DELETE FROM publish_run WHERE id NOT IN (SELECT run_id FROM publish_record)").run();
    });
    return removed;
}

// The range includes from and excludes to, and a to of 0 or less means no upper end. instr matches
// the title as a plain, case-sensitive substring, so % and _ have no special meaning.
std::vector<qint64> ledger_find(const LedgerFilter& filter) {
    QByteArray sql = "SELECT id FROM publish_record WHERE updated_at >= ?";
    if (filter.to > 0) sql += " AND updated_at < ?";
    if (filter.gid) sql += " AND gid = ?";
    if (!filter.platform_tag.isEmpty()) sql += " AND platform_tag = ?";
    if (filter.state) sql += " AND state = ?";
    if (!filter.title_contains.isEmpty()) sql += " AND instr(video_title, ?) > 0";
    // Times are whole seconds and a run's records start with equal ones, so the id settles ties
    // and keeps the order stable.
    sql += " ORDER BY updated_at DESC, id DESC";
    return locked([&](sqlite3* h) {
        SqlStatement rows(h, sql);
        rows.bind(filter.from);
        // These conditions must repeat the ones that built the SQL, in the same order, because
        // each value goes to the next free question mark.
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

// Skips queued and running records, so an account with only unfinished work gives no row.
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

// Returns the rows in the order of ids, which SQL does not promise for IN: rows are collected by
// id first and then picked in sequence. An id without a record, for instance one pruned since the
// list was made, is left out. 450 ids are read in chunks of 200, 200 and 50.
std::vector<LedgerRow> ledger_rows(const std::vector<qint64>& ids) {
    // SQLite takes at most a few hundred bound values per statement on older builds.
    constexpr std::size_t kChunk = 200;
    std::unordered_map<qint64, LedgerRow> found;
    locked([&](sqlite3* h) {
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
    for (qint64 id : ids)
        if (auto it = found.find(id); it != found.end()) ordered.push_back(std::move(it->second));
    return ordered;
}

std::vector<LedgerRow> ledger_run_rows(qint64 run_id, LedgerState state) {
    return locked([&](sqlite3* h) {
        SqlStatement rows(h, QByteArray(kRowColumns) + "WHERE run_id = ? AND state = ? ORDER BY id");
        rows.bind(run_id).bind(ledger_state_key(state));
        std::vector<LedgerRow> found;
        while (rows.step()) found.push_back(row_from(rows));
        return found;
    });
}

// Rebuilds the input of ledger_run_create from stored records. Failed ones are taken as they are;
// unconfirmed ones only when listed, since they may already be published and a repeat could post
// them twice. Listed ids from another run or in another state are ignored.
std::vector<LedgerTarget> ledger_retry_targets(qint64 run_id, const std::vector<qint64>& unconfirmed) {
    const QByteArray sql =
        "SELECT platform_tag, account_id, account_name, video_id, video_title, video_desc, image_path, "
        "video_path, original, keys FROM publish_record WHERE run_id = ? AND (state = 'failed' OR "
        "(state = 'unconfirmed' AND id IN (" +
        placeholders(unconfirmed.size()) + "))) ORDER BY id";
    return locked([&](sqlite3* h) {
        SqlStatement rows(h, sql);
        rows.bind(run_id);
        for (qint64 id : unconfirmed) rows.bind(id);
        std::vector<LedgerTarget> targets;
        // Maps platform and account to a position in targets; a pointer would dangle when
        // push_back reallocates. Records for (A, 1), (B, 2), (A, 1) give two targets, the first
        // holding the first and third videos in that order.
        std::map<std::pair<QString, qint64>, std::size_t> index;
        while (rows.step()) {
            const auto key = std::make_pair(rows.text(0), rows.integer(1));
            auto [at, added] = index.emplace(key, targets.size());
            if (added) targets.push_back({key.first, key.second, rows.text(2), {}});
            // Reading starts at column 3, video_id, so the columns from there on must stay in the
            // order video_item_from expects.
            targets[at->second].items.push_back(video_item_from(rows, 3));
        }
        return targets;
    });
}

// Throws for an unknown run, which includes one that ledger_prune has removed with its last
// record.
LedgerGroup ledger_run_group(qint64 run_id) {
    return locked([&](sqlite3* h) {
        SqlStatement row(h, "SELECT gid, group_name FROM publish_run WHERE id = ?");
        row.bind(run_id);
        if (!row.step()) throw core::Error("no publish run " + std::to_string(run_id));
        return LedgerGroup{row.integer(0), row.text(1)};
    });
}

std::vector<LedgerGroup> ledger_groups() {
    return locked([](sqlite3* h) {
        // Gives one entry per gid however many runs it has; if its runs stored different names,
        // SQLite takes the name from one of them.
        SqlStatement rows(h, "SELECT gid, group_name FROM publish_run GROUP BY gid ORDER BY gid");
        std::vector<LedgerGroup> groups;
        while (rows.step()) groups.push_back({rows.integer(0), rows.text(1)});
        return groups;
    });
}

// Reports the newest record, by highest id, for each pair of video and platform: if video 7 has
// records 10 (failed) and 15 (unconfirmed) on one platform, only 15 counts. Accounts are not told
// apart, so two accounts on the same platform share one entry. A video never queued has no entry.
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

}  // namespace db
