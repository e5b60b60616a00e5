/*
 * Stores publish runs that wait for a local time, with their platforms as comma-joined tags and
 * their items as JSON. A run is inserted, listed by scheduled_run_waiting and then claimed through
 * started_at, which takes it off the list; a release puts it back. Moving and deleting act only on
 * unclaimed rows, so a run that has been taken up cannot change underneath its user. Rows that no
 * longer parse are still listed, flagged as damaged.
 */
#include "schedule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "db_access.h"

namespace store {

namespace {

// The text carries no zone offset, so it reads back as the same wall-clock time even if the zone
// has changed since. Its zero-padded, fixed-width fields make text order equal time order, which
// ORDER BY due_at relies on: T09:05:00 sorts before T10:00:00.
QString local_text(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The keys here must match those items_from_json reads. ledger_record is left out, so a restored
// item has 0 there, as outside a run.
QString items_json(const std::vector<VideoItem>& items) {
    QJsonArray array;
    for (const VideoItem& item : items)
        array.append(QJsonObject{{"id", item.id},
                                 {"video_title", item.video_title},
                                 {"video_desc", item.video_desc},
                                 {"image_path", item.image_path},
                                 {"video_path", item.video_path},
                                 {"original", item.original},
                                 {"keys", QJsonArray::fromStringList(item.keys)}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Nothing when the text is not the list of items that scheduled_run_insert wrote.
std::optional<std::vector<VideoItem>> items_from_json(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // An empty list is refused like broken JSON, so a run with nothing to publish is flagged as
    // damaged.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().isEmpty())
        return std::nullopt;
    std::vector<VideoItem> items;
    for (const QJsonValue& value : document.array()) {
        // One entry that is not an object rejects the whole list, whereas a missing field inside
        // an object just takes its default, such as 0 for original.
        if (!value.isObject()) return std::nullopt;
        const QJsonObject object = value.toObject();
        VideoItem item;
        // toInt() would give 0 for an id beyond the int range; a double holds whole numbers
        // exactly up to 2^53.
        item.id = static_cast<qint64>(object.value("id").toDouble());
        item.video_title = object.value("video_title").toString();
        item.video_desc = object.value("video_desc").toString();
        item.image_path = object.value("image_path").toString();
        item.video_path = object.value("video_path").toString();
        item.original = object.value("original").toInt();
        for (const QJsonValue& key : object.value("keys").toArray()) item.keys << key.toString();
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

qint64 scheduled_run_insert(const ScheduledRun& run) {
    return locked([&](sqlite3* h) {
        SqlStatement(h,
                     "INSERT INTO scheduled_run (due_at, gid, platforms, items, pace_seconds) "
                     "VALUES (?, ?, ?, ?, ?)")
            .bind(local_text(run.due))
            .bind(run.gid)
            .bind(run.platforms.join(QLatin1Char(',')))
            .bind(items_json(run.items))
            .bind(run.pace_seconds)
            .run();
        // Read in the same locked call as the insert, because SQLite keeps one last row id per
        // connection and a later insert would replace it.
        return static_cast<qint64>(sqlite3_last_insert_rowid(h));
    });
}

std::vector<ScheduledRun> scheduled_run_waiting() {
    return locked([](sqlite3* h) {
        SqlStatement rows(h,
                          "SELECT id, due_at, gid, platforms, items, pace_seconds FROM scheduled_run "
                          "WHERE started_at = '' ORDER BY due_at, id");
        std::vector<ScheduledRun> runs;
        while (rows.step()) {
            ScheduledRun run;
            run.id = rows.integer(0);
            run.due = QDateTime::fromString(rows.text(1), Qt::ISODate);
            run.gid = rows.integer(2);
            run.platforms = rows.text(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
            std::optional<std::vector<VideoItem>> items = items_from_json(rows.text(4));
            // Either fault is enough. The run still goes into the result, with an empty item list
            // if the items were the unreadable part, so callers must look at this flag before
            // starting it.
            run.damaged = !run.due.isValid() || !items;
            run.items = std::move(items).value_or(std::vector<VideoItem>{});
            run.pace_seconds = rows.integer(5);
            runs.push_back(std::move(run));
        }
        return runs;
    });
}

// The test and the mark are one UPDATE, so of two callers claiming the same run the first changes
// one row and gets true, while the second matches none and gets false. Start a run only after
// true.
bool scheduled_run_claim(qint64 id) {
    return locked([&](sqlite3* h) {
        SqlStatement(h, "UPDATE scheduled_run SET started_at = ? WHERE id = ? AND started_at = ''")
            .bind(local_text(QDateTime::currentDateTime()))
            .bind(id)
            .run();
        return sqlite3_changes(h) == 1;
    });
}

// Undoes a claim without checking who made it; the run is then listed again with its old due time
// and can be claimed anew.
void scheduled_run_release(qint64 id) {
    locked([&](sqlite3* h) {
        SqlStatement(h, "UPDATE scheduled_run SET started_at = '' WHERE id = ?").bind(id).run();
    });
}

// A run already claimed, or an unknown id, is left alone without any sign to the caller.
void scheduled_run_move(qint64 id, const QDateTime& due) {
    locked([&](sqlite3* h) {
        SqlStatement(h, "UPDATE scheduled_run SET due_at = ? WHERE id = ? AND started_at = ''")
            .bind(local_text(due))
            .bind(id)
            .run();
    });
}

// A claimed run keeps its row; it must be released before this can remove it.
void scheduled_run_delete(qint64 id) {
    locked([&](sqlite3* h) {
        SqlStatement(h, "DELETE FROM scheduled_run WHERE id = ? AND started_at = ''").bind(id).run();
    });
}

}  // namespace store
