#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

#include "hls_playlist.h"
#include "segment_pool.h"

namespace gather {

// A media playlist and the address its relative entries resolve against.
struct MediaPlaylist {
    QUrl address;
    HlsPlaylist playlist;
};

// What one run fetches and joins.
struct HlsPlan {
    std::vector<SegmentJob> jobs;
    QStringList merge_names;
};

// Turns a media playlist into the files one run still has to fetch into the working folder (files already
// there are kept) and the names to join in playlist order. Keys are fetched here, once each.
class HlsPlanner {
  public:
    HlsPlanner(const MediaPlaylist& media, const QString& work) : media_(media), work_(work) {}

    HlsPlan plan();

  private:
    QUrl resolved(const QString& uri) const { return media_.address.resolved(QUrl(uri)); }
    QString init_section(int index, qint64 sequence);
    SegmentJob job(const QUrl& address, const std::optional<ByteRange>& range, const HlsKey& key,
                   qint64 sequence, const QString& path);
    QByteArray key_bytes(const QString& url);

    const MediaPlaylist& media_;
    QString work_;
    HlsPlan plan_;
    QSet<int> planned_maps_;
    QMap<QString, QByteArray> keys_;
};

}  // namespace gather
