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

// The author ids that the links name. Every link is offered to the Dayu, Xigua and Haokan readers in turn;
// each takes what it recognises. The Xigua reader resolves every link with one HEAD request.
GatherRequest gather_request(const QStringList& links, int page_num);

}  // namespace gather
