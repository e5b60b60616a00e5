#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "base_gather.h"
#include "gathered_video.h"
#include "search_budget.h"

namespace gather {

class LinkDownloader;

// Xigua/Toutiao: an author's videos from the mobile feed, and a single video link resolved to its playback
// address.
class Toutiao : public BaseGather {
  public:
    // The source written into its videos.
    static inline const QString kSource = QStringLiteral("toutiao");

    // Pages 1..max_page of the author's feed, one second apart; a failed or refused page ends the listing.
    std::vector<GatheredVideo> get_author_videos(const QString& author_id, int max_page = 1) const;
    // The same within what the search may still hold; stops at the page or row the budget refuses.
    std::vector<GatheredVideo> get_author_videos(const QString& author_id, int max_page,
                                                 SearchBudget& budget) const;
    // The one video behind a Xigua link; throws core::Error when its page is not as expected.
    std::vector<GatheredVideo> get_video(const QString& detail_url) const;

    // The download steps of a Xigua page link and of a Toutiao share link: the video saved as "<title>.mp4",
    // skipped when that file is there already.
    static bool download_page(const LinkDownloader& downloader, const QString& link);
    static bool download_share(const LinkDownloader& downloader, const QString& link);
    // Xigua's "to_user_id" after resolving the link with one HEAD request, or its home page's id.
    static QStringList author_ids(const QString& link);

  private:
    static bool save_video(const LinkDownloader& downloader, const QString& link, bool shared);
};

// No-watermark playback address of a Xigua or Douyin video id.
QString playback_address(const QString& video_id);

}  // namespace gather
