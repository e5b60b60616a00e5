#pragma once

#include <QString>

#include "core/http.h"
#include "video_extractor.h"

namespace gather {

// What every site's download step shares: the download folder, the percent of a running download and the
// ways of saving into the folder. Each call makes its own gatherer and downloader, so one object may serve
// one worker at a time.
class LinkDownloader {
  public:
    LinkDownloader(QString folder, http::PercentSink on_percent = {}, ExtractorOptions extractor = {});

    const QString& folder() const { return folder_; }
    // The folder's "<title>.mp4"; a page title may hold characters no file name can, the name keeps the rest.
    QString target_of(const QString& title) const;
    // The whole body in one request, as a desktop browser asks for it.
    void save(const QString& address, const QString& target) const;
    // In pieces, reporting the percent, as a desktop browser asks for it.
    void save_in_pieces(const QString& address, const QString& target) const;
    // The playlist of the link saved as the cleaned title with ".mp4". Throws core::Error like the steps.
    void download_m3u8(const QString& link, const QString& title) const;
    // The link by the general web-video extractor; whole_playlist lets it fetch every part of a video.
    void extract(const QString& link, bool whole_playlist) const;

  private:
    QString folder_;
    http::PercentSink on_percent_;
    ExtractorOptions extractor_;
};

}  // namespace gather
