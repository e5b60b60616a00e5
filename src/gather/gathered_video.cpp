#include "gathered_video.h"

#include "gather_site.h"

namespace gather {

// Walks the catalogue for the row with this source; unmatched sources get an empty mark.
QString source_mark(const QString& source) {
    for (const GatherSite& site : gather_sites())
        if (!site.source.isEmpty() && site.source == source) return site.mark;
    return {};
}

}  // namespace gather
