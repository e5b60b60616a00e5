#include "music_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <mutex>

#include "core/db.h"
#include "core/error.h"
#include "core/http.h"
#include "media_info.h"

namespace video {

namespace {

// One lock per music id for the life of the process: a handful of entries at most.
std::mutex& fetch_lock(qint64 music_id) {
    static std::mutex table_lock;
    static std::map<qint64, std::mutex> locks;
    std::lock_guard guard(table_lock);
    return locks[music_id];
}

void fetch_into(const QString& url, const QString& path) {
    const QString partial = QStringLiteral("%1.%2.part").arg(path).arg(QCoreApplication::applicationPid());
    try {
        http::download_file(url, partial);
        // The server's reply is stored whatever its status; an error page must not become the music file
        // that every later job would stumble on.
        if (!probe_media(partial).has_audio())
            throw core::Error("the music at " + url.toStdString() + " has no sound");
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        if (!QFileInfo(path).isFile()) throw core::Error("cannot store the music file " + path.toStdString());
    }
}

}  // namespace

QString music_file_path(qint64 music_id) {
    const SettingsMap settings = db::setting_common_select();
    const auto folder = settings.find(QStringLiteral("music_filepath"));
    if (folder == settings.end() || folder->second.isEmpty())
        throw core::Error("the music folder is not set");
    return folder->second + QLatin1Char('/') + QString::number(music_id) + QStringLiteral(".mp3");
}

void ensure_music_file(qint64 music_id, const QString& path) {
    std::lock_guard guard(fetch_lock(music_id));
    if (QFileInfo(path).isFile()) return;
    const std::optional<MusicRecord> record = db::db_music_find(music_id);
    if (!record) throw core::Error("no music record with id " + std::to_string(music_id));
    fetch_into(record->music_path, path);
}

}  // namespace video
