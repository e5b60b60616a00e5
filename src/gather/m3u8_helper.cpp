#include "m3u8_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <optional>

#include "aes128_decryptor.h"
#include "core/console.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "hls_fetch.h"
#include "hls_playlist.h"
#include "mp4_remux.h"
#include "safe_file_name.h"
#include "segment_pool.h"

namespace gather {

namespace {

// Masters may point at masters; a few levels are plenty.
constexpr int kMaxPlaylistLevels = 4;
constexpr qint64 kMergePieceBytes = 1024 * 1024;
constexpr int kKeyBytes = 16;

struct MediaPlaylist {
    QUrl address;
    HlsPlaylist playlist;
};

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

// The method as the operator should read it when this program cannot decrypt it, or nothing when it can.
std::optional<QString> unsupported_method(const HlsKey& key) {
    if (key.method == QLatin1String("NONE")) return std::nullopt;
    if (key.method != QLatin1String("AES-128")) return key.method;
    if (!key.keyformat.isEmpty() && key.keyformat != QLatin1String("identity"))
        return key.method + QStringLiteral(" (") + key.keyformat + QLatin1Char(')');
    return std::nullopt;
}

QByteArray sequence_iv(qint64 sequence) {
    QByteArray iv(kKeyBytes, '\0');
    for (int i = 0; i < 8; ++i) iv[kKeyBytes - 1 - i] = static_cast<char>((sequence >> (8 * i)) & 0xFF);
    return iv;
}

// What one run fetches and joins.
struct Plan {
    std::vector<SegmentJob> jobs;
    QStringList merge_names;
};

class Planner {
  public:
    Planner(const MediaPlaylist& media, const QString& work) : media_(media), work_(work) {}

    Plan plan() {
        const bool drop_few_keys = drops_few_key_segments(media_);
        int current_map = -1;
        int number = 0;
        for (const HlsSegment& segment : media_.playlist.segments) {
            const QString file = QString::number(number) + QStringLiteral(".ts");
            const QString path = work_ + QLatin1Char('/') + file;
            const QUrl address = resolved(segment.uri);
            if (!QFileInfo::exists(path)) {
                if (drop_few_keys && query_key_count(address) <= 5) {
                    // Shown as the others are, under the number the next segment then takes.
                    print_console(QStringLiteral("正在下载：") + shown(path));
                    continue;
                }
                plan_.jobs.push_back(job(address, segment.range, segment.key, segment.sequence, path));
            }
            if (segment.map >= 0 && segment.map != current_map) {
                current_map = segment.map;
                plan_.merge_names << init_section(segment.map, segment.sequence);
            }
            plan_.merge_names << file;
            ++number;
        }
        return plan_;
    }

  private:
    QUrl resolved(const QString& uri) const { return media_.address.resolved(QUrl(uri)); }

    // The file of an initialisation section, fetched once per run when it is missing.
    QString init_section(int index, qint64 sequence) {
        const QString file = QStringLiteral("map%1.init").arg(index);
        const QString path = work_ + QLatin1Char('/') + file;
        if (!QFileInfo::exists(path) && !planned_maps_.contains(index)) {
            const HlsMap& map = media_.playlist.maps.at(static_cast<std::size_t>(index));
            plan_.jobs.push_back(job(resolved(map.uri), map.range, map.key, sequence, path));
            planned_maps_.insert(index);
        }
        return file;
    }

    SegmentJob job(const QUrl& address, const std::optional<ByteRange>& range, const HlsKey& key,
                   qint64 sequence, const QString& path) {
        SegmentJob job{address.toString(QUrl::FullyEncoded), range, {}, {}, path};
        if (key.method == QLatin1String("AES-128")) {
            job.key = key_bytes(resolved(key.uri).toString(QUrl::FullyEncoded));
            job.iv = key.iv.isEmpty() ? sequence_iv(sequence) : key.iv;
        }
        return job;
    }

    // Each key is fetched once per run, however many segments share it.
    QByteArray key_bytes(const QString& url) {
        if (!keys_.contains(url)) {
            const std::string bytes = fetch_bytes(url);
            if (bytes.size() != kKeyBytes)
                throw core::Error("the key at " + url.toStdString() + " has " + std::to_string(bytes.size()) +
                                  " bytes, not 16");
            keys_.insert(url, QByteArray(bytes.data(), kKeyBytes));
        }
        return keys_.value(url);
    }

    const MediaPlaylist& media_;
    QString work_;
    Plan plan_;
    QSet<int> planned_maps_;
    QMap<QString, QByteArray> keys_;
};

void check_encryption(const HlsPlaylist& playlist) {
    std::vector<HlsKey> keys;
    for (const HlsSegment& segment : playlist.segments) keys.push_back(segment.key);
    for (const HlsMap& map : playlist.maps) keys.push_back(map.key);
    for (const HlsKey& key : keys) {
        if (const auto method = unsupported_method(key)) {
            print_console(QStringLiteral("不支持的视频加密方式：") + *method);
            throw core::Error("unsupported HLS encryption " + method->toStdString());
        }
    }
}

// The joined stream becomes a real MP4 under the final name; when ffmpeg cannot do that the stream itself is
// kept under that name.
void finish_joined(const QString& stream, const QString& joined_path) {
    const QString part = joined_path + QStringLiteral(".part");
    try {
        remux_to_mp4(stream, part);
        QFile::remove(joined_path);
        if (!QFile::rename(part, joined_path))
            throw core::Error("cannot rename " + part.toStdString() + " to " + joined_path.toStdString());
        QFile::remove(stream);
    } catch (const core::Error& error) {
        logger::warning_exception(error, QStringLiteral("remuxing ") + stream);
        print_console(QStringLiteral("转为MP4格式失败，保留合并的ts视频：") + shown(joined_path));
        QFile::remove(joined_path);
        if (!QFile::rename(stream, joined_path))
            throw core::Error("cannot rename " + stream.toStdString() + " to " + joined_path.toStdString());
    }
}

}  // namespace

void M3u8Helper::download(const QString& m3u8_url, const QString& save_filepath,
                          const QString& video_title) const {
    const QString name = safe_file_name(files::clear_title_character(video_title));
    const QString work = save_filepath + QLatin1Char('/') + name;
    if (!QFileInfo(work).isDir() && !QDir().mkdir(work))
        throw core::Error("cannot create " + work.toStdString());

    const MediaPlaylist media = load_media_playlist(m3u8_url);
    check_encryption(media.playlist);
    const Plan plan = Planner(media, work).plan();
    try {
        SegmentPool(options_).run(plan.jobs);
    } catch (const DecryptError&) {
        print_console(QStringLiteral("视频解密失败，密钥不对或片段已损坏：") + m3u8_url);
        throw;
    }

    const QString joined = name + QStringLiteral(".mp4");
    const QString joined_path = work + QLatin1Char('/') + joined;
    if (!QFileInfo::exists(joined_path)) {
        print_console(QStringLiteral("开始合并ts片段视频"));
        if (!plan.merge_names.isEmpty()) {
            // The stream's own name can never be a segment's ("<number>.ts") nor the result's.
            const QString stream = name + QStringLiteral(".joined.ts");
            ts_merge(work, plan.merge_names, stream);
            finish_joined(work + QLatin1Char('/') + stream, joined_path);
        }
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
