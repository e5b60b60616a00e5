#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace gather {

// Who downloads a link of a known site.
enum class SiteHandler { Iqiyi, Qq, Bilibili, Youku, Sohu, Dayu, Ixigua, Toutiaoimg, Haokan, Douyin };

// One row of the site table: the hosts setting that holds the domain text, its handler, and whether author
// pages of that domain can be searched.
struct SiteRow {
    const char* domain_key;
    SiteHandler handler;
    bool author_site;
};

// The rows in the order they are tried.
const std::vector<SiteRow>& site_rows();

// The handler of the first row whose domain text occurs anywhere in the link.
std::optional<SiteHandler> site_handler(const QString& link);
// The same over the author-site rows only.
std::optional<SiteHandler> author_site_handler(const QString& link);
// A link to an HLS playlist ("m3u8" in the address).
bool is_hls_link(const QString& link);

// The handler's tag ("iqiyi", "qq", ..., "douyin").
QString handler_tag(SiteHandler handler);
// Sites downloaded by the general web-video extractor.
bool is_extractor_site(SiteHandler handler);

}  // namespace gather
