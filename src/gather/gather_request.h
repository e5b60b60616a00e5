#pragma once

#include <QString>
#include <QStringList>

namespace gather {

// What one author search gathers: the author ids per site, each once, and the pages per author.
struct GatherRequest {
    QStringList xigua_uids;
    QStringList dayu_mids;
    QStringList haokan_uids;
    int page_num = 1;
};

// The author ids that the links name. Every link is offered to the readers of the author sites in catalogue
// order (Dayu, Xigua, Haokan); each takes what it recognises.
GatherRequest gather_request(const QStringList& links, int page_num);

// The readers: the value of "mid" in any link; Xigua's "to_user_id" after resolving the link with one HEAD
// request, or its home page's id; Haokan's app or web author id.
QStringList dayu_author_ids(const QString& link);
QStringList xigua_author_ids(const QString& link);
QStringList haokan_author_ids(const QString& link);

}  // namespace gather
