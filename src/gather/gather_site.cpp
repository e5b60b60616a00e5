/*
 * Holds the catalogue of gathered sites and answers from it which site a link belongs to, which
 * mark a source carries and how a link is downloaded. rows() builds the table for gather_sites(),
 * and both link lookups go through first_match(), so the order of the rows and of their domain
 * keys decides which site wins. download_by_site() classifies the link first, then hands it to the
 * extractor or to the row's own download step.
 */
#include "gather_site.h"

#include "baidu.h"
#include "core/console.h"
#include "core/hosts.h"
#include "dayu.h"
#include "douyin.h"
#include "link_downloader.h"
#include "toutiao.h"

namespace gather {

namespace {

constexpr int kDayuGatherNum = 30;

// Adding a gathered site is adding its row here (and its site class).
std::vector<GatherSite> rows() {
    // A row without by_extractor must set download, because download_by_site() calls it without a
    // test. A row that sets author.videos counts as an author site and must set read_ids too,
    // which gather_request() calls for each such row. Fields left out keep the defaults of
    // GatherSite.
    return {
        {.tag = "iqiyi", .domain_keys = {"domain_iqiyi"}, .by_extractor = true},
        // Tencent Video is left to the extractor's own choice about videos in several parts.
        {.tag = "qq", .domain_keys = {"domain_qq"}, .by_extractor = true, .whole_playlist = false},
        {.tag = "bilibili", .domain_keys = {"domain_bilibili"}, .by_extractor = true},
        {.tag = "youku", .domain_keys = {"domain_youku"}, .by_extractor = true},
        {.tag = "sohu", .domain_keys = {"domain_sohu"}, .by_extractor = true},
        {.tag = "dayu",
         .domain_keys = {"domain_uc"},
         .download = Dayu::download,
         .source = Dayu::kSource,
         .mark = "D",
         .author = {.read_ids = Dayu::author_ids,
                    .videos =
                        [](const QString& id, int page_num, SearchBudget& budget) {
                            // A new Dayu object serves each author, so no member state passes from
                            // one author to the next; the budget is what they share.
                            return Dayu().get_author_videos(id, kDayuGatherNum, page_num, budget);
                        },
                    .turn = 2}},
        {.tag = "ixigua",
         .domain_keys = {"domain_xigua_legacy", "domain_xigua"},
         .download = Toutiao::download_page,
         .source = Toutiao::kSource,
         .mark = "T",
         .author = {.read_ids = Toutiao::author_ids,
                    .videos =
                        [](const QString& id, int page_num, SearchBudget& budget) {
                            return Toutiao().get_author_videos(id, page_num, budget);
                        },
                    .turn = 1}},
        {.tag = "toutiaoimg", .domain_keys = {"domain_toutiaoimg"}, .download = Toutiao::download_share},
        {.tag = "haokan",
         .domain_keys = {"domain_hao123", "domain_baidu"},
         .download = Baidu::download,
         .source = Baidu::kSource,
         .mark = "H",
         .author = {.read_ids = Baidu::author_ids,
                    .videos =
                        [](const QString& id, int page_num, SearchBudget& budget) {
                            return Baidu().get_author_videos(id, page_num, budget);
                        },
                    .turn = 3}},
        // The Douyin web domain is part of its share domain, so share links stop at the web domain; both
        // download alike.
        {.tag = "douyin",
         .domain_keys = {"domain_douyin", "domain_douyin_share"},
         .download = Douyin::download},
    };
}

const GatherSite* first_match(const QString& link, bool author_sites_only) {
    for (const GatherSite& site : gather_sites()) {
        if (author_sites_only && !site.author_site()) continue;
        for (const char* key : site.domain_keys) {
            // The text may stand anywhere in the link, its query included, so a link that quotes
            // the domain of an earlier row goes to that row.
            const QString domain = hosts::base(QString::fromLatin1(key));
            // An empty domain text would occur in every link.
            if (!domain.isEmpty() && link.contains(domain)) return &site;
        }
    }
    return nullptr;
}

}  // namespace

const std::vector<GatherSite>& gather_sites() {
    // Built on the first call, which C++ makes safe between threads, and constant afterwards, so
    // the row pointers given out by the lookups stay valid while the program runs.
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

QString source_mark(const QString& source) {
    // Rows without a source are passed over, so an empty source ends at the empty mark below.
    for (const GatherSite& site : gather_sites())
        if (!site.source.isEmpty() && site.source == source) return site.mark;
    return {};
}

bool download_by_site(const LinkDownloader& downloader, const QString& link) {
    const GatherSite* site = site_of_link(link);
    if (!site) {
        print_console(QStringLiteral("不支持的视频链接：%1").arg(link));
        return false;
    }
    if (site->by_extractor) {
        print_console(QStringLiteral("开始下载视频：%1").arg(link));
        downloader.extract(link, site->whole_playlist);
        // Reached whenever extract() returns, so a failure in it can reach the caller only as an
        // exception.
        return true;
    }
    return site->download(downloader, link);
}

}  // namespace gather
