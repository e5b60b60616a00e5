/*
 * Lists an author's videos from a paged JSON feed, and resolves a single link by reading the video
 * id and the heading out of a mobile page. Both ways fill GatheredVideo records whose playback
 * address is built from the video id. The two download steps meet in save_video(), which resolves
 * the link, claims the target named after the title and only then looks for an existing file. An
 * error in the listing ends it with what was gathered so far, while an error in resolving a single
 * link goes to the caller.
 */
#include "toutiao.h"

#include <QFileInfo>
#include <QUrl>
#include <array>

#include "core/console.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/http.h"
#include "core/log.h"
#include "core/pause.h"
#include "html_heading.h"
#include "json_text.h"
#include "link_downloader.h"
#include "link_query.h"
#include "target_claim.h"

namespace gather {

namespace {

// The page is searched as plain text, so the marker has to match exactly, without a space after
// the colon. It includes the opening quote, so the id begins right behind it.
const QString kVideoIdMarker = QStringLiteral("\"video_id\":\"");

// Keeps an id from adding query parameters of its own: "a&b" becomes "a%26b".
QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The part of a link after its host, so that "//ixigua.com" is never read as "/i" followed by an id.
QString after_host(const QString& link) {
    const qsizetype scheme = link.indexOf(QStringLiteral("://"));
    if (scheme < 0) return link;
    const qsizetype path = link.indexOf(QLatin1Char('/'), scheme + 3);
    return path < 0 ? QString() : link.mid(path);
}

// The markers are tried in list order, not by their position in the path, and the id runs to the
// next slash: "/i6812345/" gives "6812345".
QString item_id_of(const QString& link) {
    const QString path = after_host(link);
    for (const char* marker : {"/group/", "/video/", "/i"}) {
        const QString text = QString::fromLatin1(marker);
        const qsizetype at = path.indexOf(text);
        if (at >= 0) return path.mid(at + text.size()).section(QLatin1Char('/'), 0, 0);
    }
    return link.split(QLatin1Char('/')).value(3).section(QLatin1Char('?'), 0, 0);
}

// Takes the time as a JSON number or as text holding a whole number; other text throws, which ends
// the listing in get_author_videos().
std::time_t unix_seconds(const nlohmann::json& value) {
    if (value.is_number()) return value.get<std::time_t>();
    bool ok = false;
    const qlonglong seconds = json_text(value).toLongLong(&ok);
    if (!ok) throw core::Error("publish_time is not a time: " + value.dump());
    return static_cast<std::time_t>(seconds);
}

// at() throws when a field is missing, so one titled element without, say, a group_id ends the
// listing; the records before it are kept.
GatheredVideo feed_record(const nlohmann::json& element) {
    GatheredVideo video;
    video.third_id = json_text(element.at("group_id"));
    video.title = json_text(element.at("title"));
    video.source = Toutiao::kSource;
    video.source_url = hosts::url(QStringLiteral("xigua_legacy"), QStringLiteral("/a") + video.third_id);
    // Asks for a larger picture by putting a size into the path: "/list/abc" becomes
    // "/list/1280x720/abc".
    video.image_url = json_text(element.at("middle_image").at("url"))
                          .replace(QStringLiteral("/list/"), QStringLiteral("/list/1280x720/"));
    video.video_id = json_text(element.at("video_detail_info").at("video_id"));
    video.publish_at =
        files::date(QStringLiteral("%Y-%m-%d %H:%M:%S"), unix_seconds(element.at("publish_time")));
    video.video_duration = json_text(element.at("video_duration"));
    video.video_src = playback_address(video.video_id);
    return video;
}

// A null title counts as none, and an element that is not an object has none either.
bool has_title(const nlohmann::json& element) {
    auto title = element.find("title");
    return title != element.end() && !title->is_null();
}

}  // namespace

QString playback_address(const QString& video_id) {
    return hosts::url(
        QStringLiteral("playback"),
        QStringLiteral("/hotsoon/item/video/_playback/?video_id=%1&line=0&app_id=1112&watermark=0"
                       "&watermark=0")
            .arg(encoded(video_id)));
}

// Uses a fresh budget, so this call takes nothing from another search.
std::vector<GatheredVideo> Toutiao::get_author_videos(const QString& author_id, int max_page) const {
    SearchBudget budget;
    return get_author_videos(author_id, max_page, budget);
}

std::vector<GatheredVideo> Toutiao::get_author_videos(const QString& author_id, int max_page,
                                                      SearchBudget& budget) const {
    std::vector<GatheredVideo> videos;
    QString cursor = QStringLiteral("0");
    // max_page is tested first, so no page is taken from the budget beyond it.
    for (int page = 1; page <= max_page && budget.take_page(); ++page) {
        try {
            // Both values go into a single arg() call. Chained calls would scan the encoded author
            // id again, and a "%2F" in it would be taken for the place marker %2.
            const nlohmann::json reply = http::request_get_json(
                hosts::url(QStringLiteral("xigua_feed"), QStringLiteral("/video/app/user/home/?to_user_id=%1"
                                                                        "&max_behot_time=%2")
                                                             .arg(encoded(author_id), encoded(cursor))));
            print_console(QStringLiteral("正在读取第%1页数据").arg(page));
            const auto message = reply.find("message");
            // A refusal ends the listing without a warning in the log.
            if (message == reply.end() || *message != "success") break;
            const nlohmann::json& data = reply.at("data");
            if (!data.is_array() || data.empty()) break;
            for (const nlohmann::json& element : data) {
                if (!has_title(element)) continue;
                // Untitled elements are skipped before this and cost no row. The break leaves only
                // the element loop; the spent() test after the try block ends the paging.
                if (!budget.take_row()) break;
                videos.push_back(feed_record(element));
                // The next page starts after the last titled element.
                cursor = json_text(element.at("behot_time"));
            }
        } catch (const std::exception& error) {
            logger::warning_exception(
                error, QStringLiteral("Xigua listing of %1, page %2").arg(author_id, QString::number(page)));
            break;
        }
        // Tested before the pause, so a spent budget does not cost another second.
        if (budget.spent()) break;
        core::pause(1);
    }
    if (!videos.empty()) print_console(QStringLiteral("西瓜视频成功读取%1条视频").arg(videos.size()));
    return videos;
}

// The query is cut off first, so it ends up neither in the item id nor in source_url.
std::vector<GatheredVideo> Toutiao::get_video(const QString& detail_url) const {
    const QString link = detail_url.section(QLatin1Char('?'), 0, 0);
    const QString item_id = item_id_of(link);
    const QString page = http::request_get_text(
        hosts::url(QStringLiteral("xigua_mobile"), QStringLiteral("/video/") + encoded(item_id)),
        {{"User-Agent", config::UserAgentMobile.toStdString()}});
    const qsizetype marker = page.indexOf(kVideoIdMarker);
    const qsizetype start = marker + kVideoIdMarker.size();
    // A missing marker and a missing closing quote both give -1, so one test covers both; start is
    // meaningless without a marker and is not used then.
    const qsizetype end = marker < 0 ? -1 : page.indexOf(QLatin1Char('"'), start);
    if (end < 0) throw core::Error("no video_id in the Xigua page of " + link.toStdString());
    const std::optional<QString> title = first_h1_text(page);
    if (!title) throw core::Error("no h1 in the Xigua page of " + link.toStdString());

    GatheredVideo video;
    video.third_id = item_id;
    video.title = *title;
    video.source = Toutiao::kSource;
    video.source_url = link;
    video.video_id = page.mid(start, end - start);
    // No publish time is read from the page, so a dash takes the place of the date.
    video.publish_at = QStringLiteral("-");
    video.video_src = playback_address(video.video_id);
    video.video_src2 = video.video_src;
    return {video};
}

namespace {

// "https://m.toutiaoimg.cn/group/6812345/?app=news" -> "6812345".
QString share_item_id(const QString& link) {
    // Without a "/?" the whole link is kept, and "/group/681" still gives "681".
    return link.section(QStringLiteral("/?"), 0, 0).section(QLatin1Char('/'), -1);
}

}  // namespace

bool Toutiao::download_page(const LinkDownloader& downloader, const QString& link) {
    return save_video(downloader, link, false);
}

// The share link is rewritten to the "/i<id>/" form, which item_id_of() then reads by its "/i"
// marker.
bool Toutiao::download_share(const LinkDownloader& downloader, const QString& link) {
    return save_video(
        downloader,
        hosts::url(QStringLiteral("xigua"), QStringLiteral("/i") + share_item_id(link) + QLatin1Char('/')),
        true);
}

bool Toutiao::save_video(const LinkDownloader& downloader, const QString& link, bool shared) {
    // Resolved before the claim because the target's name comes from the title. front() is valid
    // since get_video() returns exactly one video or throws.
    const GatheredVideo video = Toutiao().get_video(link).front();
    const QString name = video.title + QStringLiteral(".mp4");
    const QString target = downloader.target_of(video.title);
    // Taken before the check for the file and held until the return, so a second download of the
    // same title waits out the first and then skips.
    const TargetClaim claim(target);
    if (QFileInfo::exists(target)) {
        print_console(shared ? QStringLiteral("已存在视频：%1，跳过！").arg(name)
                             : QStringLiteral("已存在视频：%1 跳过！").arg(name));
        core::pause(1);
        return true;
    }
    print_console(QStringLiteral("开始下载视频：%1").arg(name));
    if (shared)
        downloader.save_in_pieces(video.video_src, target);
    else
        downloader.save(video.video_src, target);
    print_console(QStringLiteral("下载视频完成：%1").arg(name));
    return true;
}

QStringList Toutiao::author_ids(const QString& link) {
    QStringList ids;
    try {
        // The id is looked for in the resolved address, while the home page test below uses the
        // link as given and so works even when resolving fails.
        add_id(ids, query_value(http::get_real_location(link), QStringLiteral("to_user_id")));
    } catch (const std::exception& error) {
        // An address that cannot be resolved names no author; the other readers still look at it.
        logger::warning_exception(error, QStringLiteral("resolving the author link ") + link);
    }
    const QString home = hosts::base(QStringLiteral("domain_xigua")) + QStringLiteral("/home/");
    const qsizetype at = link.indexOf(home);
    // The id runs to the next slash: "/home/12345/video" gives "12345".
    if (at >= 0) add_id(ids, link.mid(at + home.size()).section(QLatin1Char('/'), 0, 0));
    return ids;
}

}  // namespace gather
