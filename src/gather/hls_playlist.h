#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace gather {

// Part of a resource: length bytes from offset.
struct ByteRange {
    qint64 length = 0;
    qint64 offset = 0;
};

// The encryption in force for a segment; method "NONE" when there is none.
struct HlsKey {
    QString method = QStringLiteral("NONE");
    QString uri;
    QByteArray iv;  // 16 bytes when the tag gave one
    QString keyformat;
};

// A media initialisation section (EXT-X-MAP).
struct HlsMap {
    QString uri;
    std::optional<ByteRange> range;
    HlsKey key;
};

struct HlsSegment {
    QString uri;  // as written in the playlist
    double duration = 0;
    std::optional<ByteRange> range;
    HlsKey key;
    qint64 sequence = 0;
    int map = -1;  // index into maps, -1 without one
};

struct HlsVariant {
    QString uri;
    qint64 bandwidth = 0;
};

// A media playlist (segments) or a master playlist (variants).
struct HlsPlaylist {
    std::vector<HlsSegment> segments;
    std::vector<HlsMap> maps;
    std::vector<HlsVariant> variants;
};

// Reads playlist text; throws core::Error when it is not a playlist.
HlsPlaylist parse_playlist(const QString& text);

}  // namespace gather
