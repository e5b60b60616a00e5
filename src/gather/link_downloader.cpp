#include "link_downloader.h"

#include "core/constants.h"
#include "core/files.h"
#include "m3u8_helper.h"
#include "safe_file_name.h"

namespace gather {

namespace {

const http::Headers kDesktopAgent = {{"User-Agent", config::UserAgentPc.toStdString()}};

}  // namespace

LinkDownloader::LinkDownloader(QString folder, http::PercentSink on_percent, ExtractorOptions extractor)
    : folder_(std::move(folder)), on_percent_(std::move(on_percent)), extractor_(std::move(extractor)) {}

QString LinkDownloader::target_of(const QString& title) const {
    return folder_ + QLatin1Char('/') + safe_file_name(title, QStringLiteral(".mp4"));
}

void LinkDownloader::save(const QString& address, const QString& target) const {
    http::download_file(address, target, kDesktopAgent);
}

void LinkDownloader::save_in_pieces(const QString& address, const QString& target) const {
    http::download_largefile(address, target, kDesktopAgent, on_percent_);
}

void LinkDownloader::download_m3u8(const QString& link, const QString& title) const {
    HlsOptions options;
    options.on_percent = on_percent_;
    M3u8Helper(options).download(link, folder_, files::clear_title_character(title));
}

void LinkDownloader::extract(const QString& link, bool whole_playlist) const {
    VideoExtractor(extractor_).download(link, folder_, whole_playlist, on_percent_);
}

}  // namespace gather
