#include "music_file.h"

#include <QFileInfo>
#include <map>
#include <mutex>

#include "core/error.h"
#include "core/http.h"
#include "core/paths.h"
#include "media_info.h"
#include "partial_output.h"
#include "store/db.h"

namespace video {

namespace {

// One lock per music id for the life of the process: a handful of entries at most.
std::mutex& fetch_lock(qint64 music_id) {
    static std::mutex table_lock;
    static std::map<qint64, std::mutex> locks;
    std::lock_guard guard(table_lock);
    return locks[music_id];
}

bool holds_sound(const QString& path) {
    try {
        return probe_media(path).has_audio();
    } catch (const core::Error&) {
        return false;
    }
}

void fetch_into(const QString& url, const QString& path) {
    PartialOutput music(path);
    http::download_file(url, music.path());
    // The server's reply is stored whatever its status; an error page must not become the music file
    // that every later job would stumble on.
    if (!holds_sound(music.path())) throw core::Error("the music at " + url.toStdString() + " has no sound");
    music.commit();
}

}  // namespace

QString music_file_path(qint64 music_id) {
    const QString folder = store::stored_data_folders().music;
    if (folder.isEmpty()) throw core::Error("the music folder is not set");
    return folder + QLatin1Char('/') + QString::number(music_id) + QStringLiteral(".mp3");
}

void ensure_music_file(qint64 music_id, const QString& path) {
    std::lock_guard guard(fetch_lock(music_id));
    // A file left damaged (a full disk, an earlier program's fault) would fail every job that uses it.
    if (QFileInfo(path).isFile() && holds_sound(path)) return;
    const std::optional<MusicRecord> record = store::db_music_find(music_id);
    if (!record) throw core::Error("no music record with id " + std::to_string(music_id));
    fetch_into(record->music_path, path);
}

}  // namespace video
