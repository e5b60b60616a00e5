#pragma once

#include <QString>
#include <optional>

#include "base_gather.h"

namespace gather {

class LinkDownloader;

// A Douyin video's description and its no-watermark playback address.
struct DouyinVideoInfo {
    QString desc;
    QString play_url;
};

// Downloads the video behind a Douyin share link without the watermark.
class Douyin : public BaseGather {
  public:
    // Saves the video in the folder under its cleaned description (or the time and a random number when
    // that is empty); a name already taken gets "_2", "_3", ... Returns the path, or nothing when the video
    // could not be found.
    std::optional<QString> download_video(const QString& video_url, const QString& video_filepath) const;
    // Description and playback address of an item; nothing (and a console line) when the site has none.
    std::optional<DouyinVideoInfo> get_video_info(const QString& item_id) const;

    // The site's download step: download_video into the downloader's folder; false when the video could not
    // be found.
    static bool download(const LinkDownloader& downloader, const QString& link);
};

}  // namespace gather
