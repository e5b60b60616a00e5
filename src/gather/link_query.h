#pragma once

#include <QString>
#include <QStringList>

namespace gather {

// The first non-empty value of the query key in an address, or an empty text.
QString query_value(const QString& address, const QString& key);
// A host setting as it appears inside a link, without its scheme.
QString host_text(const QString& key);
// Adds an id the list does not hold yet; an empty one names nobody.
void add_id(QStringList& ids, const QString& id);

}  // namespace gather
