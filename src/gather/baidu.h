#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "base_gather.h"
#include "gathered_video.h"
#include "search_budget.h"

namespace gather {

class LinkDownloader;

// Haokan/Baidu: an author's videos from the listing interface, and a single video page resolved to its best
// stream.
class Baidu : public BaseGather {
  public:
    // The source written into its videos.
    static inline const QString kSource = QStringLiteral("haokan");

    // Pages of 30 while the site says there are more, up to max_page; a failed or unexpected reply ends the
    // listing with a console line.
    std::vector<GatheredVideo> get_author_videos(const QString& author_id, int max_page = 1) const;
    // The same within what the search may still hold; stops at the page or row the budget refuses.
    std::vector<GatheredVideo> get_author_videos(const QString& author_id, int max_page,
                                                 SearchBudget& budget) const;
    // The one video of a Haokan page; throws core::Error when its page is not as expected.
    std::vector<GatheredVideo> get_video(const QString& detail_url) const;

    // The site's download step: the best stream of a Haokan page, saved as "<title>.mp4".
    static bool download(const LinkDownloader& downloader, const QString& link);
    // The author id of an app author link ("app_id") or of a web author page.
    static QStringList author_ids(const QString& link);
};

}  // namespace gather
