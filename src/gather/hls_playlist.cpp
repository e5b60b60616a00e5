/*
 * Parses the text of an HLS playlist into variants, segments and initialisation sections.
 * parse_playlist() goes through the lines once and keeps the state set by tags until an address
 * line uses it: the address becomes a variant if a variant tag is pending, otherwise a segment.
 * Key and section stay in force for later segments, while duration and byte range serve one
 * segment only. Bad byte ranges, bad IVs and a missing header throw core::Error.
 */
#include "hls_playlist.h"

#include <QMap>
#include <QStringList>
#include <algorithm>

#include "core/error.h"

namespace gather {

namespace {

// NAME=value pairs separated by commas; a quoted value may hold commas.
QMap<QString, QString> attributes(const QString& list) {
    QMap<QString, QString> result;
    qsizetype at = 0;
    while (at < list.size()) {
        const qsizetype equals = list.indexOf(QLatin1Char('='), at);
        // Text left without an equals sign ends the list; the pairs read so far are kept.
        if (equals < 0) break;
        const QString name = list.mid(at, equals - at).trimmed();
        qsizetype end;
        QString value;
        // In URI="a,b",IV=0x1 the value runs to the closing quote, giving a,b, and only the comma
        // after that quote starts the next pair. Without a closing quote the value takes the rest
        // of the list.
        if (equals + 1 < list.size() && list.at(equals + 1) == u'"') {
            const qsizetype close = list.indexOf(QLatin1Char('"'), equals + 2);
            const qsizetype stop = close < 0 ? list.size() : close;
            value = list.mid(equals + 2, stop - equals - 2);
            end = list.indexOf(QLatin1Char(','), stop);
        } else {
            end = list.indexOf(QLatin1Char(','), equals + 1);
            value = list.mid(equals + 1, (end < 0 ? list.size() : end) - equals - 1).trimmed();
        }
        result.insert(name, value);
        if (end < 0) break;
        at = end + 1;
    }
    return result;
}

QByteArray iv_bytes(const QString& text) {
    QString hex = text;
    if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) hex = hex.mid(2);
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    // QByteArray::fromHex skips characters that are not hex digits, so the byte count is tested
    // besides the text length. A short IV is refused, not padded.
    if (hex.size() != 32 || bytes.size() != 16)
        throw core::Error("bad IV in playlist: " + text.toStdString());
    return bytes;
}

// "length[@offset]"; without an offset the range follows the previous one of the same resource.
ByteRange byte_range(const QString& text, const std::optional<ByteRange>& previous) {
    bool ok = false;
    ByteRange range;
    range.length = text.section(QLatin1Char('@'), 0, 0).toLongLong(&ok);
    if (!ok || range.length <= 0) throw core::Error("bad byte range in playlist: " + text.toStdString());
    if (text.contains(QLatin1Char('@'))) {
        range.offset = text.section(QLatin1Char('@'), 1).toLongLong(&ok);
        if (!ok || range.offset < 0) throw core::Error("bad byte range in playlist: " + text.toStdString());
    } else {
        // After "500@1000", a plain "300" for the same resource starts at 1500. With no previous
        // range it starts at 0.
        range.offset = previous ? previous->offset + previous->length : 0;
    }
    return range;
}

}  // namespace

HlsPlaylist parse_playlist(const QString& text) {
    // A byte order mark some servers put in front is no part of the first tag.
    QStringList lines = (text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text).split(QLatin1Char('\n'));
    // Trimming also removes the carriage return of lines that end in CRLF, which would otherwise
    // become part of the addresses.
    for (QString& line : lines) line = line.trimmed();
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("#EXTM3U")))
        throw core::Error("not an HLS playlist (no #EXTM3U)");

    HlsPlaylist playlist;
    // The key and the map index hold for all following segments until another tag replaces them;
    // -1 means that no section has been named yet.
    HlsKey key;
    qint64 sequence = 0;
    int map = -1;
    double duration = 0;
    std::optional<QString> pending_range;
    // Bandwidth of the variant whose address comes next, -1 when no variant tag is pending.
    qint64 pending_bandwidth = -1;
    // The previous range of each resource, for ranges written without an offset.
    QMap<QString, ByteRange> last_range;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1String("#EXT-X-MEDIA-SEQUENCE:"))) {
            sequence = line.section(QLatin1Char(':'), 1).toLongLong();
        } else if (line.startsWith(QLatin1String("#EXTINF:"))) {
            // Takes the number before the comma: "#EXTINF:9.5,title" gives 9.5.
            duration = line.section(QLatin1Char(':'), 1).section(QLatin1Char(','), 0, 0).toDouble();
        } else if (line.startsWith(QLatin1String("#EXT-X-BYTERANGE:"))) {
            pending_range = line.section(QLatin1Char(':'), 1);
        } else if (line.startsWith(QLatin1String("#EXT-X-KEY:"))) {
            const auto attrs = attributes(line.section(QLatin1Char(':'), 1));
            // Starts from an empty key so that the IV of the previous one is not carried over. An
            // IV left empty makes HlsPlanner derive one from the segment's sequence number.
            key = HlsKey{};
            key.method = attrs.value(QStringLiteral("METHOD"), QStringLiteral("NONE"));
            key.uri = attrs.value(QStringLiteral("URI"));
            key.keyformat = attrs.value(QStringLiteral("KEYFORMAT"));
            if (attrs.contains(QStringLiteral("IV"))) key.iv = iv_bytes(attrs.value(QStringLiteral("IV")));
        } else if (line.startsWith(QLatin1String("#EXT-X-MAP:"))) {
            const auto attrs = attributes(line.section(QLatin1Char(':'), 1));
            // The section takes the key in force at its own tag; a later key tag does not change
            // it.
            HlsMap section{attrs.value(QStringLiteral("URI")), std::nullopt, key};
            if (attrs.contains(QStringLiteral("BYTERANGE")))
                section.range = byte_range(attrs.value(QStringLiteral("BYTERANGE")), std::nullopt);
            playlist.maps.push_back(section);
            map = static_cast<int>(playlist.maps.size()) - 1;
        } else if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF:"))) {
            // A missing, unreadable or negative bandwidth becomes 0, because -1 would mean that no
            // variant is pending and the next address would be taken for a segment.
            pending_bandwidth = std::max<qint64>(0, attributes(line.section(QLatin1Char(':'), 1))
                                                        .value(QStringLiteral("BANDWIDTH"))
                                                        .toLongLong());
        } else if (!line.startsWith(QLatin1Char('#'))) {
            if (pending_bandwidth >= 0) {
                // A variant's address uses up no sequence number and leaves the pending segment
                // state alone.
                playlist.variants.push_back({line, pending_bandwidth});
                pending_bandwidth = -1;
                continue;
            }
            HlsSegment segment;
            segment.uri = line;
            segment.duration = duration;
            segment.key = key;
            // Counts up from the media sequence tag, or from 0 without one: a start of 7 gives 7,
            // 8, 9. The numbers must match the playlist's, since IVs are derived from them.
            segment.sequence = sequence++;
            segment.map = map;
            if (pending_range) {
                // Looked up by the address as written, so ranges of different resources can
                // alternate and each still continues its own.
                const auto previous =
                    last_range.contains(line) ? std::optional(last_range.value(line)) : std::nullopt;
                segment.range = byte_range(*pending_range, previous);
                last_range.insert(line, *segment.range);
                pending_range.reset();
            }
            playlist.segments.push_back(segment);
            // A following segment without its own duration tag then gets 0, not this segment's
            // length.
            duration = 0;
        }
    }
    return playlist;
}

}  // namespace gather
