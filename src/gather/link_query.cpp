#include "link_query.h"

#include <QUrl>
#include <QUrlQuery>

#include "core/hosts.h"

namespace gather {

QString query_value(const QString& address, const QString& key) {
    const QUrlQuery query(QUrl(address).query());
    for (const QString& value : query.allQueryItemValues(key, QUrl::FullyDecoded))
        if (!value.isEmpty()) return value;
    return {};
}

QString host_text(const QString& key) {
    const QString base = hosts::base(key);
    const qsizetype scheme = base.indexOf(QStringLiteral("://"));
    return scheme < 0 ? base : base.mid(scheme + 3);
}

void add_id(QStringList& ids, const QString& id) {
    if (!id.isEmpty() && !ids.contains(id)) ids << id;
}

}  // namespace gather
