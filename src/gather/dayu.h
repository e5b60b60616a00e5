#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "base_gather.h"
#include "gathered_video.h"
#include "search_budget.h"

namespace browser {
class WebDriver;
}

namespace gather {

class LinkDownloader;

// UC Dayu: an author's videos from the content interface, a single UC video link, and the download of a
// video from its page in a browser.
class Dayu : public BaseGather {
  public:
    // The source written into its videos.
    static inline const QString kSource = QStringLiteral("dayu");

    // Pages 1..max_page of gather_num videos; a failed page is logged and the next one follows; an empty
    // page ends the listing.
    std::vector<GatheredVideo> get_author_videos(const QString& author_id, int gather_num = 30,
                                                 int max_page = 1) const;
    // The same within what the search may still hold; stops at the page or row the budget refuses.
    std::vector<GatheredVideo> get_author_videos(const QString& author_id, int gather_num, int max_page,
                                                 SearchBudget& budget) const;
    // The one video of a UC link, or nothing when the link carries no video id.
    std::vector<GatheredVideo> get_video(const QString& detail_url) const;
    // Opens the page in the browser and saves its video as "_<cleaned title>.mp4" in the folder; returns the
    // path, at once when the file is already there. Throws on a page without its video.
    QString download_video(browser::WebDriver& webdriver, const QString& source_url,
                           const QString& data_save_dir, const QString& title) const;

    // The site's download step: the video of a UC link, from its page in a browser of its own; false when
    // the link names no video.
    static bool download(const LinkDownloader& downloader, const QString& link);
    // The author id a link names: the value of "mid".
    static QStringList author_ids(const QString& link);
};

}  // namespace gather
