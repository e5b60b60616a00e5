#include "m3u8_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "aes128_decryptor.h"
#include "core/console.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "hls_fetch.h"
#include "hls_planner.h"
#include "hls_playlist.h"
#include "mp4_remux.h"
#include "safe_file_name.h"
#include "segment_pool.h"
#include "streaming_remux.h"

namespace gather {

namespace {

// Masters may point at masters; a few levels are plenty.
constexpr int kMaxPlaylistLevels = 4;
constexpr qint64 kMergePieceBytes = 1024 * 1024;

// The media playlist behind the address: a master playlist is followed to its highest-bandwidth variant.
MediaPlaylist load_media_playlist(const QString& m3u8_url) {
    QUrl address(m3u8_url);
    for (int level = 0; level < kMaxPlaylistLevels; ++level) {
        const std::string text = fetch_bytes(address.toString(QUrl::FullyEncoded));
        HlsPlaylist playlist = parse_playlist(QString::fromUtf8(text));
        if (!playlist.segments.empty() || playlist.variants.empty()) return {address, std::move(playlist)};
        const auto best = std::max_element(
            playlist.variants.begin(), playlist.variants.end(),
            [](const HlsVariant& a, const HlsVariant& b) { return a.bandwidth < b.bandwidth; });
        address = address.resolved(QUrl(best->uri));
    }
    throw core::Error("playlist " + m3u8_url.toStdString() + " only leads to more playlists");
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The method as the operator should read it when this program cannot decrypt it, or nothing when it can.
std::optional<QString> unsupported_method(const HlsKey& key) {
    if (key.method == QLatin1String("NONE")) return std::nullopt;
    if (key.method != QLatin1String("AES-128")) return key.method;
    if (!key.keyformat.isEmpty() && key.keyformat != QLatin1String("identity"))
        return key.method + QStringLiteral(" (") + key.keyformat + QLatin1Char(')');
    return std::nullopt;
}

void check_encryption(const HlsPlaylist& playlist) {
    std::vector<HlsKey> keys;
    for (const HlsSegment& segment : playlist.segments) keys.push_back(segment.key);
    for (const HlsMap& map : playlist.maps) keys.push_back(map.key);
    for (const HlsKey& key : keys) {
        if (const auto method = unsupported_method(key))
            throw core::Error((QStringLiteral("不支持的视频加密方式：") + *method).toStdString());
    }
}

// The files of the plan already on disk join the remux at once, the others as the pool completes them.
QSet<QString> pending_paths(const HlsPlan& plan) {
    QSet<QString> paths;
    for (const SegmentJob& job : plan.jobs) paths.insert(job.path);
    return paths;
}

// The remuxed MP4 goes under the final name; when ffmpeg could not make it the joined stream itself is kept
// under that name.
void finish_joined(StreamingRemux& remux, const QString& work, const QStringList& names,
                   const QString& stream, const QString& joined_path) {
    const QString part = joined_path + QStringLiteral(".part");
    try {
        remux.finish();
        QFile::remove(joined_path);
        if (!QFile::rename(part, joined_path))
            throw core::Error("cannot rename " + part.toStdString() + " to " + joined_path.toStdString());
    } catch (const core::Error& error) {
        logger::warning_exception(error, QStringLiteral("remuxing into ") + part);
        print_console(QStringLiteral("转为MP4格式失败，保留合并的ts视频：") + shown(joined_path));
        M3u8Helper::ts_merge(work, names, stream);
        const QString stream_path = work + QLatin1Char('/') + stream;
        QFile::remove(joined_path);
        if (!QFile::rename(stream_path, joined_path))
            throw core::Error("cannot rename " + stream_path.toStdString() + " to " +
                              joined_path.toStdString());
    }
}

// Fetches what the plan lacks and, unless an earlier run left the joined file, remuxes the segments into it
// while they arrive.
void fetch_and_remux(const HlsOptions& options, const HlsPlan& plan, const QString& work, const QString& name,
                     const QString& joined_path) {
    if (QFileInfo::exists(joined_path) || plan.merge_names.isEmpty()) {
        SegmentPool(options).run(plan.jobs);
        if (!QFileInfo::exists(joined_path)) {
            print_console(QStringLiteral("开始合并ts片段视频"));
            print_console(QStringLiteral("ts片段视频合并完成！"));
        }
        return;
    }
    // A failed download stops the remux and leaves no MP4.
    StreamingRemux remux(work, plan.merge_names, pending_paths(plan), joined_path + QStringLiteral(".part"));
    SegmentPool(options).run(plan.jobs, [&remux](const SegmentJob& job) { remux.arrived(job.path); });
    print_console(QStringLiteral("开始合并ts片段视频"));
    // The stream's own name can never be a segment's ("<number>.ts") nor the result's.
    finish_joined(remux, work, plan.merge_names, name + QStringLiteral(".joined.ts"), joined_path);
    print_console(QStringLiteral("ts片段视频合并完成！"));
}

// The reason of a failed download as the operator reads it, on one line.
QString failure_reason(const std::exception& failure) {
    if (dynamic_cast<const DecryptError*>(&failure))
        return QStringLiteral("视频解密失败，密钥不对或片段已损坏");
    return QString::fromUtf8(failure.what()).section(QLatin1Char('\n'), 0, 0);
}

}  // namespace

void M3u8Helper::download(const QString& m3u8_url, const QString& save_filepath,
                          const QString& video_title) const {
    try {
        fetch_and_join(m3u8_url, save_filepath, video_title);
    } catch (const std::exception& failure) {
        print_console(QStringLiteral("视频下载失败：%1：%2").arg(m3u8_url, failure_reason(failure)));
        throw;
    }
}

void M3u8Helper::fetch_and_join(const QString& m3u8_url, const QString& save_filepath,
                                const QString& video_title) const {
    const QString name = safe_file_name(files::clear_title_character(video_title));
    const QString work = save_filepath + QLatin1Char('/') + name;
    if (!QFileInfo(work).isDir() && !QDir().mkdir(work))
        throw core::Error("cannot create " + work.toStdString());

    const MediaPlaylist media = load_media_playlist(m3u8_url);
    check_encryption(media.playlist);
    const HlsPlan plan = HlsPlanner(media, work).plan();

    const QString joined = name + QStringLiteral(".mp4");
    const QString joined_path = work + QLatin1Char('/') + joined;
    fetch_and_remux(options_, plan, work, name, joined_path);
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
