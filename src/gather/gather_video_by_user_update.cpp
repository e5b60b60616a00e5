/*
 * Runs one author search from typed links to a map of videos. run() owns the map and lends it to
 * search(), which has the links sorted into author ids by site, then asks the author sites one
 * after another and adds their videos.
 */
#include "gather_video_by_user_update.h"

#include <algorithm>

#include "core/console.h"
#include "core/log.h"
#include "gather_request.h"
#include "gather_site.h"

namespace gather {

namespace {

// Fills `result` as it goes, so rows found before a failure are kept.
void search(const QStringList& links, int page_num, VideoMap& result) {
    const GatherRequest request = gather_request(links, page_num);
    std::vector<const GatherSite*> sites;
    for (const GatherSite& site : gather_sites())
        if (site.author_site()) sites.push_back(&site);
    // Turns differ from catalogue order: Dayu's row stands before Xigua's, yet Xigua has turn 1
    // and Dayu turn 2. Equal turns would keep catalogue order.
    std::stable_sort(sites.begin(), sites.end(), [](const GatherSite* a, const GatherSite* b) {
        return a->author.turn < b->author.turn;
    });
    // One budget covers all sites and authors, so early turns can leave nothing for later ones.
    SearchBudget budget;
    for (const GatherSite* site : sites) {
        for (const QString& id : request.ids_of(site->tag)) {
            if (budget.spent()) return;
            for (GatheredVideo& video : site->author.videos(id, request.page_num, budget)) {
                video.checked = true;
                result.insert(video);
            }
        }
    }
}

}  // namespace

GatherVideoByUserUpdate::GatherVideoByUserUpdate(QStringList links, int page_num)
    : links_(std::move(links)), page_num_(page_num) {}

VideoMap GatherVideoByUserUpdate::run() const {
    VideoMap result;
    try {
        search(links_, page_num_, result);
    } catch (const std::exception& error) {
        logger::warning_exception(error, QStringLiteral("author search"));
        print_console(QStringLiteral("搜索作者视频中断，保留已读到的%1条视频").arg(result.size()));
    }
    return result;
}

}  // namespace gather
