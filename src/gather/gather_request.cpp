#include "gather_request.h"

#include <QUrl>
#include <QUrlQuery>

#include "core/hosts.h"
#include "core/http.h"
#include "core/log.h"
#include "gather_site.h"

namespace gather {

namespace {

// The first non-empty value of the query key, or an empty text.
QString query_value(const QString& address, const QString& key) {
    const QUrlQuery query(QUrl(address).query());
    for (const QString& value : query.allQueryItemValues(key, QUrl::FullyDecoded))
        if (!value.isEmpty()) return value;
    return {};
}

// A host setting as it appears inside a link, without its scheme.
QString host_text(const QString& key) {
    const QString base = hosts::base(key);
    const qsizetype scheme = base.indexOf(QStringLiteral("://"));
    return scheme < 0 ? base : base.mid(scheme + 3);
}

void add_once(QStringList& ids, const QString& id) {
    if (!id.isEmpty() && !ids.contains(id)) ids << id;
}

}  // namespace

QStringList dayu_author_ids(const QString& link) {
    QStringList ids;
    add_once(ids, query_value(link, QStringLiteral("mid")));
    return ids;
}

QStringList xigua_author_ids(const QString& link) {
    QStringList ids;
    try {
        add_once(ids, query_value(http::get_real_location(link), QStringLiteral("to_user_id")));
    } catch (const std::exception& error) {
        // An address that cannot be resolved names no author; the other readers still look at it.
        logger::warning_exception(error, QStringLiteral("resolving the author link ") + link);
    }
    const QString home = hosts::base(QStringLiteral("domain_xigua")) + QStringLiteral("/home/");
    const qsizetype at = link.indexOf(home);
    if (at >= 0) add_once(ids, link.mid(at + home.size()).section(QLatin1Char('/'), 0, 0));
    return ids;
}

QStringList haokan_author_ids(const QString& link) {
    QStringList ids;
    if (link.contains(QStringLiteral("/haokan/wiseauthor")))
        add_once(ids, query_value(link, QStringLiteral("app_id")));
    if (link.contains(host_text(QStringLiteral("haokan")) + QStringLiteral("/author/")))
        add_once(ids, QUrl(link).path().section(QLatin1Char('/'), -1));
    return ids;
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
            for (const QString& id : site.author.read_ids(link)) add_once(request.*site.author.ids, id);
        }
    }
    return request;
}

}  // namespace gather
