#pragma once

#include <QString>
#include <chrono>
#include <functional>

namespace gather {

// How the general web-video extractor is run.
struct ExtractorOptions {
    // Empty: the installed one.
    QString program;
    // No output for this long: the extractor is taken for hung and stopped.
    std::chrono::milliseconds stall_limit = std::chrono::minutes(2);
    // A console progress line each time the download passes another step of this many percent.
    int percent_step = 10;
};

// Downloads the video of a web page (iQIYI, Tencent Video, Bilibili, Youku, Sohu Video and whatever else its
// handlers know) with the yt-dlp program as a child process; it picks the file name and format itself.
class VideoExtractor {
  public:
    using PercentSink = std::function<void(int percent)>;

    explicit VideoExtractor(ExtractorOptions options = {});

    // Saves the video into the folder and returns the file the extractor reports. merge_parts asks for a
    // video of several parts as one file; without it the extractor's own default applies. Each whole percent
    // goes to on_percent. Throws core::Error with the extractor's own error line when it fails, and
    // core::ProcessStalled when it fell silent.
    QString download(const QString& link, const QString& folder, bool merge_parts,
                     const PercentSink& on_percent = {}) const;

  private:
    ExtractorOptions options_;
};

}  // namespace gather
