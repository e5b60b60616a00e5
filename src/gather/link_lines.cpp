#include "link_lines.h"

#include "gather_site.h"

namespace gather {

namespace {

bool has_web_scheme(const QString& text) {
    return text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://"));
}

}  // namespace

QStringList video_links(const QString& text) {
    QStringList links;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString link = line.trimmed();
        if (has_web_scheme(link)) links << link;
    }
    return links;
}

QStringList author_links(const QString& text) {
    QStringList links;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString link = line.trimmed();
        if (!link.isEmpty() && has_web_scheme(line)) links << link;
    }
    return links;
}

QStringList author_site_links(const QStringList& links) {
    QStringList kept;
    for (const QString& link : links)
        if (author_site_of_link(link)) kept << link;
    return kept;
}

LinkBatch classify_links(const QStringList& links) {
    LinkBatch batch;
    for (const QString& link : links) {
        if (is_hls_link(link)) batch.hls << link;
        if (site_of_link(link)) batch.site << link;
    }
    return batch;
}

}  // namespace gather
