#pragma once

#include <QString>
#include <QStringList>

#include "hls_options.h"

namespace gather {

// Downloads a video published as an HLS playlist: segments (decrypted when the playlist says AES-128) into a
// working folder named after the video, joined in playlist order, remuxed into an MP4 and moved into the
// download folder. The working folder doubles as a resume store.
class M3u8Helper {
  public:
    explicit M3u8Helper(HlsOptions options = {}) : options_(options) {}

    // Throws core::Error when the playlist, a segment or the move fails, after one console line with the
    // link and the reason; segments fetched so far stay.
    void download(const QString& m3u8_url, const QString& save_filepath, const QString& video_title) const;
    // Joins the named files of the folder byte for byte, in order, into the joined file of the same folder.
    static void ts_merge(const QString& folder, const QStringList& names, const QString& joined_name);

  private:
    void fetch_and_join(const QString& m3u8_url, const QString& save_filepath,
                        const QString& video_title) const;

    HlsOptions options_;
};

}  // namespace gather
