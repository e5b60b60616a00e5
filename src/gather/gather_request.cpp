#include "gather_request.h"

#include "gather_site.h"
#include "link_query.h"

namespace gather {

QStringList GatherRequest::ids_of(const QString& site_tag) const {
    const auto found = author_ids.find(site_tag);
    return found == author_ids.end() ? QStringList() : found->second;
}

GatherRequest gather_request(const QStringList& links, int page_num) {
    GatherRequest request;
    request.page_num = page_num;
    for (const QString& typed : links) {
        // Dayu share links hide their query behind "#!" or "!!"; the other readers see the mended link too.
        QString link = typed;
        link.replace(QStringLiteral("#!"), QStringLiteral("&"))
            .replace(QStringLiteral("!!"), QStringLiteral("&"));
        for (const GatherSite& site : gather_sites()) {
            if (!site.author_site()) continue;
            for (const QString& id : site.author.read_ids(link)) add_id(request.author_ids[site.tag], id);
        }
    }
    return request;
}

}  // namespace gather
