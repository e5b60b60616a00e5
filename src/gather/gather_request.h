#pragma once

#include <QString>
#include <QStringList>
#include <map>

namespace gather {

// What one author search gathers: the author ids by the tag of their site, each once, and the pages per
// author.
struct GatherRequest {
    std::map<QString, QStringList> author_ids;
    int page_num = 1;

    // The ids of one site in the order the links named them; empty when they named none.
    QStringList ids_of(const QString& site_tag) const;
};

// The author ids that the links name. Every link is offered to the id readers of the author sites in
// catalogue order; each takes what it recognises.
GatherRequest gather_request(const QStringList& links, int page_num);

}  // namespace gather
