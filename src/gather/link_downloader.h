#pragma once

#include <QString>

#include "core/http.h"
#include "video_extractor.h"

namespace gather {

// Downloads one pasted link into the download folder with the downloader its site calls for. Each call
// makes its own gatherer, downloader and browser, so one object may serve one worker at a time.
class LinkDownloader {
  public:
    LinkDownloader(QString folder, http::PercentSink on_percent = {}, ExtractorOptions extractor = {});

    // The link by its site's handler. True when the video is in the folder (also when it was there already);
    // false when the link names no known site or its site gave no video. Throws core::Error on a failed
    // fetch, an unexpected page or a file that cannot be written.
    bool handle_other(const QString& link) const;
    // The playlist of the link saved as the cleaned title with ".mp4"; throws like handle_other.
    void download_m3u8(const QString& link, const QString& title) const;

    // The download steps of the gathered sites, as their catalogue rows name them; each behaves as
    // handle_other.
    bool download_xigua(const QString& link) const;
    bool download_toutiao_share(const QString& link) const;
    bool download_haokan(const QString& link) const;
    bool download_dayu(const QString& link) const;
    bool download_douyin(const QString& link) const;

  private:
    enum class XiguaSource { Page, Share };

    bool download_xigua_video(const QString& link, XiguaSource source) const;
    QString target_of(const QString& title) const;

    QString folder_;
    http::PercentSink on_percent_;
    ExtractorOptions extractor_;
};

}  // namespace gather
