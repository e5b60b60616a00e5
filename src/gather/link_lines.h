#pragma once

#include <QString>
#include <QStringList>

namespace gather {

// Links of the link tab: every line trimmed, kept when it starts with "http://" or "https://".
QStringList video_links(const QString& text);
// Links of the author tab: a line counts only when it starts with the scheme as it was typed (leading blanks
// refuse it); the link kept is the trimmed line.
QStringList author_links(const QString& text);
// The links that name a site whose authors can be searched.
QStringList author_site_links(const QStringList& links);

// What one click on the link tab queues: playlists first, then site links, each in entry order. A link
// may be both. A site link cannot be told apart while static/hosts.json is broken: it is left out and
// `refused` says why.
struct LinkBatch {
    QStringList hls;
    QStringList site;
    QString refused;

    bool empty() const { return hls.isEmpty() && site.isEmpty(); }
};
LinkBatch classify_links(const QStringList& links);

}  // namespace gather
