/*
 * Stores the video items as rows and turns rows back into items. Inserting joins the keys into one
 * comma-separated column, and video_item_from splits them again. The SELECT in video_list and the
 * offsets in video_item_from must keep the same column order.
 */
#include "tasks.h"

#include "db_access.h"

namespace store {

// Reads seven adjacent columns starting at first, so a query that puts other columns ahead of them
// can pass a higher offset.
VideoItem video_item_from(const SqlStatement& rows, int first) {
    VideoItem item;
    item.id = rows.integer(first);
    item.video_title = rows.text(first + 1);
    item.video_desc = rows.text(first + 2);
    item.image_path = rows.text(first + 3);
    item.video_path = rows.text(first + 4);
    item.original = static_cast<int>(rows.integer(first + 5));
    // "a,b" gives two keys; an empty column gives a list with one empty string.
    item.keys = rows.text(first + 6).split(QLatin1Char(','));
    return item;
}

void video_insert(const VideoItem& item) {
    locked([&](sqlite3* h) {
        SqlStatement(h,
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
    locked([&](sqlite3* h) { SqlStatement(h, "DELETE FROM video WHERE id = ?").bind(id).run(); });
}

std::vector<VideoItem> video_list() {
    return locked([](sqlite3* h) {
        // Ids descend, so the limit keeps the 100 highest ids and leaves out the lower ones.
        SqlStatement rows(h,
                          "SELECT id, video_title, video_desc, image_path, video_path, original, keys "
                          "FROM video ORDER BY id DESC LIMIT 100");
        std::vector<VideoItem> items;
        while (rows.step()) items.push_back(video_item_from(rows, 0));
        return items;
    });
}

}  // namespace store
