#include "gather_video_by_user_update.h"

#include <algorithm>

#include "core/log.h"
#include "gather_request.h"
#include "gather_site.h"

namespace gather {

namespace {

VideoMap search(const QStringList& links, int page_num) {
    const GatherRequest request = gather_request(links, page_num);
    std::vector<const GatherSite*> sites;
    for (const GatherSite& site : gather_sites())
        if (site.author_site()) sites.push_back(&site);
    std::stable_sort(sites.begin(), sites.end(), [](const GatherSite* a, const GatherSite* b) {
        return a->author.turn < b->author.turn;
    });
    VideoMap result;
    for (const GatherSite* site : sites) {
        for (const QString& id : request.ids_of(site->tag)) {
            for (GatheredVideo& video : site->author.videos(id, request.page_num)) {
                video.checked = true;
                result.insert(video);
            }
        }
    }
    return result;
}

}  // namespace

GatherVideoByUserUpdate::GatherVideoByUserUpdate(QStringList links, int page_num)
    : links_(std::move(links)), page_num_(page_num) {}

VideoMap GatherVideoByUserUpdate::run() const {
    try {
        return search(links_, page_num_);
    } catch (const std::exception& error) {
        logger::warning_exception(error, QStringLiteral("author search"));
        return {};
    }
}

}  // namespace gather
