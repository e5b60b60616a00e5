#include "gather_site.h"

#include "baidu.h"
#include "core/hosts.h"
#include "dayu.h"
#include "link_downloader.h"
#include "toutiao.h"

namespace gather {

namespace {

constexpr int kDayuGatherNum = 30;

// Adding a gathered site is adding its row here (and its gatherer).
std::vector<GatherSite> rows() {
    return {
        {.tag = "iqiyi", .domain_keys = {"domain_iqiyi"}, .by_extractor = true},
        // Tencent Video is left to the extractor's own choice about videos in several parts.
        {.tag = "qq", .domain_keys = {"domain_qq"}, .by_extractor = true, .whole_playlist = false},
        {.tag = "bilibili", .domain_keys = {"domain_bilibili"}, .by_extractor = true},
        {.tag = "youku", .domain_keys = {"domain_youku"}, .by_extractor = true},
        {.tag = "sohu", .domain_keys = {"domain_sohu"}, .by_extractor = true},
        {.tag = "dayu",
         .domain_keys = {"domain_uc"},
         .download = [](const LinkDownloader& downloader,
                        const QString& link) { return downloader.download_dayu(link); },
         .source = Dayu::kSource,
         .mark = "D",
         .author = {.ids = &GatherRequest::dayu_mids,
                    .read_ids = dayu_author_ids,
                    .videos =
                        [](const QString& id, int page_num, SearchBudget& budget) {
                            return Dayu().get_author_videos(id, kDayuGatherNum, page_num, budget);
                        },
                    .turn = 2}},
        {.tag = "ixigua",
         .domain_keys = {"domain_xigua_legacy", "domain_xigua"},
         .download = [](const LinkDownloader& downloader,
                        const QString& link) { return downloader.download_xigua(link); },
         .source = Toutiao::kSource,
         .mark = "T",
         .author = {.ids = &GatherRequest::xigua_uids,
                    .read_ids = xigua_author_ids,
                    .videos =
                        [](const QString& id, int page_num, SearchBudget& budget) {
                            return Toutiao().get_author_videos(id, page_num, budget);
                        },
                    .turn = 1}},
        {.tag = "toutiaoimg",
         .domain_keys = {"domain_toutiaoimg"},
         .download = [](const LinkDownloader& downloader,
                        const QString& link) { return downloader.download_toutiao_share(link); }},
        {.tag = "haokan",
         .domain_keys = {"domain_hao123", "domain_baidu"},
         .download = [](const LinkDownloader& downloader,
                        const QString& link) { return downloader.download_haokan(link); },
         .source = Baidu::kSource,
         .mark = "H",
         .author = {.ids = &GatherRequest::haokan_uids,
                    .read_ids = haokan_author_ids,
                    .videos =
                        [](const QString& id, int page_num, SearchBudget& budget) {
                            return Baidu().get_author_videos(id, page_num, budget);
                        },
                    .turn = 3}},
        // The Douyin web domain is part of its share domain, so share links stop at the web domain; both
        // download alike.
        {.tag = "douyin",
         .domain_keys = {"domain_douyin", "domain_douyin_share"},
         .download = [](const LinkDownloader& downloader,
                        const QString& link) { return downloader.download_douyin(link); }},
    };
}

const GatherSite* first_match(const QString& link, bool author_sites_only) {
    for (const GatherSite& site : gather_sites()) {
        if (author_sites_only && !site.author_site()) continue;
        for (const char* key : site.domain_keys) {
            const QString domain = hosts::base(QString::fromLatin1(key));
            // An empty domain text would occur in every link.
            if (!domain.isEmpty() && link.contains(domain)) return &site;
        }
    }
    return nullptr;
}

}  // namespace

const std::vector<GatherSite>& gather_sites() {
    static const std::vector<GatherSite> sites = rows();
    return sites;
}

const GatherSite* site_of_link(const QString& link) {
    return first_match(link, false);
}

const GatherSite* author_site_of_link(const QString& link) {
    return first_match(link, true);
}

bool is_hls_link(const QString& link) {
    return link.contains(QStringLiteral(".m3u8"));
}

}  // namespace gather
