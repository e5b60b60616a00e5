#include "hls_planner.h"

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>
#include <algorithm>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "hls_fetch.h"

namespace gather {

namespace {

constexpr int kKeyBytes = 16;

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

QByteArray sequence_iv(qint64 sequence) {
    QByteArray iv(kKeyBytes, '\0');
    for (int i = 0; i < 8; ++i) iv[kKeyBytes - 1 - i] = static_cast<char>((sequence >> (8 * i)) & 0xFF);
    return iv;
}

}  // namespace

HlsPlan HlsPlanner::plan() {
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
                print_console(QStringLiteral("正在下载：") + QDir::toNativeSeparators(path));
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

// The file of an initialisation section, fetched once per run when it is missing.
QString HlsPlanner::init_section(int index, qint64 sequence) {
    const QString file = QStringLiteral("map%1.init").arg(index);
    const QString path = work_ + QLatin1Char('/') + file;
    if (!QFileInfo::exists(path) && !planned_maps_.contains(index)) {
        const HlsMap& map = media_.playlist.maps.at(static_cast<std::size_t>(index));
        plan_.jobs.push_back(job(resolved(map.uri), map.range, map.key, sequence, path));
        planned_maps_.insert(index);
    }
    return file;
}

SegmentJob HlsPlanner::job(const QUrl& address, const std::optional<ByteRange>& range, const HlsKey& key,
                           qint64 sequence, const QString& path) {
    SegmentJob job{address.toString(QUrl::FullyEncoded), range, {}, {}, path};
    if (key.method == QLatin1String("AES-128")) {
        job.key = key_bytes(resolved(key.uri).toString(QUrl::FullyEncoded));
        job.iv = key.iv.isEmpty() ? sequence_iv(sequence) : key.iv;
    }
    return job;
}

// Each key is fetched once per run, however many segments share it.
QByteArray HlsPlanner::key_bytes(const QString& url) {
    if (!keys_.contains(url)) {
        const std::string bytes = fetch_bytes(url);
        if (bytes.size() != kKeyBytes)
            throw core::Error("the key at " + url.toStdString() + " has " + std::to_string(bytes.size()) +
                              " bytes, not 16");
        keys_.insert(url, QByteArray(bytes.data(), kKeyBytes));
    }
    return keys_.value(url);
}

}  // namespace gather
