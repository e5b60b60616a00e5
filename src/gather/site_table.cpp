/*
 * Finds the handler of a link by looking for each row's domain text in it, in table order, and
 * taking the first hit. Both lookups share one loop and differ only in whether rows without the
 * author flag are passed over. The rows hold settings keys, and the domain text behind a key is
 * read through hosts::base() at each lookup. Tags and the extractor's sites are fixed switches
 * beside the table.
 */
#include "site_table.h"

#include "core/hosts.h"

namespace gather {

namespace {

// The comparison is case-sensitive, and when two domain texts occur in one link the earlier row
// wins, so moving a row can change the handler.
std::optional<SiteHandler> first_match(const QString& link, bool author_sites_only) {
    for (const SiteRow& row : site_rows()) {
        if (author_sites_only && !row.author_site) continue;
        const QString domain = hosts::base(QString::fromLatin1(row.domain_key));
        // An empty domain text would occur in every link.
        if (!domain.isEmpty() && link.contains(domain)) return row.handler;
    }
    return std::nullopt;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. Several
// rows may lead to one handler, as domain_hao123 and domain_baidu do.
const std::vector<SiteRow>& site_rows() {
    // The Douyin web domain is part of its share domain, so share links stop at the web row; both download
    // alike.
    static const std::vector<SiteRow> rows = {
        {"domain_iqiyi", SiteHandler::Iqiyi, false},
        {"domain_qq", SiteHandler::Qq, false},
        {"domain_bilibili", SiteHandler::Bilibili, false},
        {"domain_youku", SiteHandler::Youku, false},
        {"domain_sohu", SiteHandler::Sohu, false},
        {"domain_uc", SiteHandler::Dayu, true},
        {"domain_xigua_legacy", SiteHandler::Ixigua, true},
        {"domain_xigua", SiteHandler::Ixigua, true},
        {"domain_toutiaoimg", SiteHandler::Toutiaoimg, false},
        {"domain_hao123", SiteHandler::Haokan, true},
        {"domain_baidu", SiteHandler::Haokan, true},
        {"domain_douyin", SiteHandler::Douyin, false},
        {"domain_douyin_share", SiteHandler::Douyin, false},
    };
    return rows;
}

std::optional<SiteHandler> site_handler(const QString& link) {
    return first_match(link, false);
}

// A link that matches only rows without the flag, such as domain_qq, gives nullopt here although
// site_handler() finds its handler.
std::optional<SiteHandler> author_site_handler(const QString& link) {
    return first_match(link, true);
}

// The dot counts: "list.m3u8?t=1" matches, "?type=m3u8" does not.
bool is_hls_link(const QString& link) {
    return link.contains(QStringLiteral(".m3u8"));
}

// Without a default case the compiler can warn when a new handler has no tag; the empty string
// after the switch covers values outside the enum.
QString handler_tag(SiteHandler handler) {
    switch (handler) {
        case SiteHandler::Iqiyi:
            return QStringLiteral("iqiyi");
        case SiteHandler::Qq:
            return QStringLiteral("qq");
        case SiteHandler::Bilibili:
            return QStringLiteral("bilibili");
        case SiteHandler::Youku:
            return QStringLiteral("youku");
        case SiteHandler::Sohu:
            return QStringLiteral("sohu");
        case SiteHandler::Dayu:
            return QStringLiteral("dayu");
        case SiteHandler::Ixigua:
            return QStringLiteral("ixigua");
        case SiteHandler::Toutiaoimg:
            return QStringLiteral("toutiaoimg");
        case SiteHandler::Haokan:
            return QStringLiteral("haokan");
        case SiteHandler::Douyin:
            return QStringLiteral("douyin");
    }
    return {};
}

// A handler not listed here falls to false, so a new extractor site must be added by hand.
bool is_extractor_site(SiteHandler handler) {
    switch (handler) {
        case SiteHandler::Iqiyi:
        case SiteHandler::Qq:
        case SiteHandler::Bilibili:
        case SiteHandler::Youku:
        case SiteHandler::Sohu:
            return true;
        default:
            return false;
    }
}

}  // namespace gather
