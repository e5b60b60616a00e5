#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "gathered_video.h"
#include "search_budget.h"

namespace gather {

class LinkDownloader;

// What an author search needs of a site.
struct AuthorSearch {
    // The ids a link names; it sees the link with Dayu's "#!" and "!!" already mended.
    std::function<QStringList(const QString& link)> read_ids{};
    // One author's videos over `page_num` pages, within what the search may still hold.
    std::function<std::vector<GatheredVideo>(const QString& id, int page_num, SearchBudget& budget)> videos{};
    // Searches run in this turn, lowest first; it decides the order of the result.
    int turn = 0;
};

// Everything the program knows about one gathered site; one row of the gathering catalogue.
struct GatherSite {
    QString tag{};  // the handler's tag, shown when a link is handed to it
    std::vector<const char*>
        domain_keys;             // hosts keys of the domain texts that mark its links, tried in order
    bool by_extractor = false;   // downloaded by the general web-video extractor
    bool whole_playlist = true;  // the extractor may fetch every part of a video in several parts
    // The site class's download step: one link into the downloader's folder; null for the extractor's sites.
    std::function<bool(const LinkDownloader& downloader, const QString& link)> download{};
    QString source{};  // the source its gatherer writes into its videos
    QString mark{};    // one letter shown before the id of such a video
    AuthorSearch author{};

    bool author_site() const { return static_cast<bool>(author.videos); }
};

// Every gathered site, in the order links are classified: the first site with a domain text that occurs
// anywhere in the link takes it.
const std::vector<GatherSite>& gather_sites();
// The site a link belongs to; null when it names none.
const GatherSite* site_of_link(const QString& link);
// The same over the sites whose authors can be searched.
const GatherSite* author_site_of_link(const QString& link);
// A link to an HLS playlist (".m3u8" in the address).
bool is_hls_link(const QString& link);
// The mark its gathered site shows in front of a video's id; empty for any other source.
QString source_mark(const QString& source);

// Downloads the link by its site's step into the downloader's folder. True when the video is in the folder
// (also when it was there already); false when the link names no known site or its site gave no video.
// Throws core::Error on a failed fetch, an unexpected page or a file that cannot be written.
bool download_by_site(const LinkDownloader& downloader, const QString& link);

}  // namespace gather
