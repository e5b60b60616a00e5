#include "link_lines.h"

#include "core/hosts.h"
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
        const bool hls = is_hls_link(link);
        if (hls) batch.hls << link;
        try {
            if (site_of_link(link)) batch.site << link;
        } catch (const hosts::HostsError& broken) {
            // A playlist needs no site address; any other link waits for a mended file.
            if (!hls) batch.refused = QString::fromUtf8(broken.what());
        }
    }
    return batch;
}

}  // namespace gather
