#include "m3u8_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "core/console.h"
#include "core/error.h"
#include "core/files.h"
#include "hls_fetch.h"
#include "hls_playlist.h"
#include "safe_file_name.h"

namespace gather {

namespace {

const std::string kSegmentAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/80.0.3987.162 Safari/537.36";
// Masters may point at masters; a few levels are plenty.
constexpr int kMaxPlaylistLevels = 4;
constexpr qint64 kMergePieceBytes = 1024 * 1024;

struct MediaPlaylist {
    QUrl address;
    HlsPlaylist playlist;
};

// The media playlist behind the address: a master playlist is followed to its highest-bandwidth variant.
MediaPlaylist load_media_playlist(const QString& m3u8_url) {
    QUrl address(m3u8_url);
    for (int level = 0; level < kMaxPlaylistLevels; ++level) {
        const std::string text = fetch_bytes(address.toString());
        HlsPlaylist playlist = parse_playlist(QString::fromUtf8(text));
        if (!playlist.segments.empty() || playlist.variants.empty()) return {address, std::move(playlist)};
        const auto best = std::max_element(
            playlist.variants.begin(), playlist.variants.end(),
            [](const HlsVariant& a, const HlsVariant& b) { return a.bandwidth < b.bandwidth; });
        address = address.resolved(QUrl(best->uri));
    }
    throw core::Error("playlist " + m3u8_url.toStdString() + " only leads to more playlists");
}

// Query keys with a non-empty value.
int query_key_count(const QUrl& address) {
    QSet<QString> keys;
    for (const auto& [key, value] : QUrlQuery(address).queryItems(QUrl::FullyDecoded))
        if (!value.isEmpty()) keys.insert(key);
    return static_cast<int>(keys.size());
}

// Segments with few query keys are left out, but only in playlists where others carry many: there the few-key
// ones are fillers. A playlist whose segments all have few keys (the usual case) is kept whole.
bool drops_few_key_segments(const MediaPlaylist& media) {
    return std::any_of(
        media.playlist.segments.begin(), media.playlist.segments.end(),
        [&](const HlsSegment& s) { return query_key_count(media.address.resolved(QUrl(s.uri))) > 5; });
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

void M3u8Helper::download(const QString& m3u8_url, const QString& save_filepath,
                          const QString& video_title) const {
    const QString name = safe_file_name(files::clear_title_character(video_title));
    const QString work = save_filepath + QLatin1Char('/') + name;
    if (!QFileInfo(work).isDir() && !QDir().mkdir(work))
        throw core::Error("cannot create " + work.toStdString());

    const MediaPlaylist media = load_media_playlist(m3u8_url);
    const bool drop_few_keys = drops_few_key_segments(media);
    QStringList names;
    for (const HlsSegment& segment : media.playlist.segments) {
        const QString file = QString::number(names.size()) + QStringLiteral(".ts");
        const QString path = work + QLatin1Char('/') + file;
        if (!QFileInfo::exists(path)) {
            print_console(QStringLiteral("正在下载：") + shown(path));
            const QUrl address = media.address.resolved(QUrl(segment.uri));
            if (drop_few_keys && query_key_count(address) <= 5) continue;
            fetch_to_file(address.toString(), path, {{"User-Agent", kSegmentAgent}}, segment.range);
        }
        names << file;
    }

    const QString joined = name + QStringLiteral(".mp4");
    const QString joined_path = work + QLatin1Char('/') + joined;
    if (!QFileInfo::exists(joined_path)) {
        print_console(QStringLiteral("开始合并ts片段视频"));
        if (!names.isEmpty()) ts_merge(work, names, joined);
        print_console(QStringLiteral("ts片段视频合并完成！"));
    }
    if (!QFileInfo::exists(joined_path))
        throw core::Error("no segments to join in " + m3u8_url.toStdString());
    const QString result = save_filepath + QLatin1Char('/') + joined;
    if (!QFile::rename(joined_path, result))
        throw core::Error("cannot move " + joined_path.toStdString() + " to " + result.toStdString());
    print_console(QStringLiteral("视频下载成功 ") + shown(result));
}

void M3u8Helper::ts_merge(const QString& folder, const QStringList& names, const QString& joined_name) {
    // Joined under a temporary name first, so a cut-off join is never taken for a finished one.
    const QString target = folder + QLatin1Char('/') + joined_name;
    QFile out(target + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw core::Error("cannot write " + out.fileName().toStdString() + ": " +
                          out.errorString().toStdString());
    for (const QString& name : names) {
        QFile in(folder + QLatin1Char('/') + name);
        if (!in.open(QIODevice::ReadOnly))
            throw core::Error("cannot read " + in.fileName().toStdString() + ": " +
                              in.errorString().toStdString());
        while (!in.atEnd()) {
            const QByteArray piece = in.read(kMergePieceBytes);
            if (out.write(piece) != piece.size())
                throw core::Error("cannot write " + out.fileName().toStdString() + ": " +
                                  out.errorString().toStdString());
        }
    }
    out.close();
    QFile::remove(target);
    if (!out.rename(target))
        throw core::Error("cannot rename " + out.fileName().toStdString() + " to " + target.toStdString());
}

}  // namespace gather
