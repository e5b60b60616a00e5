/*
 * Reads Haokan's paged author listing and single video pages into GatheredVideo records, and saves
 * one video to disk. The listing is a form POST per page, answered in JSON; a video page is text
 * from which a JSON state is cut between two fixed markers. A listing failure is logged and ends
 * the loop with the rows gathered so far, while get_video throws, so download stops before it
 * claims a file name. Listing records have no stream address; get_video fills video_src, which
 * download then saves.
 */
#include "baidu.h"

#include <QUrl>

#include "core/console.h"
#include "core/error.h"
#include "core/hosts.h"
#include "core/http.h"
#include "core/log.h"
#include "core/pause.h"
#include "json_text.h"
#include "link_downloader.h"
#include "link_query.h"
#include "target_claim.h"

namespace gather {

namespace {

constexpr int kPageSize = 30;
const QString kSiteSuffix = QStringLiteral("_好看视频");
const QString kStateStart = QStringLiteral("window.__PRELOADED_STATE__ = ");
const QString kStateEnd = QStringLiteral(";     document.querySelector('body')");

// The listing body is a form field whose value is itself an encoded query: the id is encoded for both levels.
std::string listing_body(const QString& author_id, int page) {
    // An id "a/b" becomes "a%2Fb" and then "a%252Fb". Decoding the form field once gives back
    // "a%2Fb", which is still a valid value inside the inner query.
    const QByteArray id = QUrl::toPercentEncoding(QString::fromLatin1(QUrl::toPercentEncoding(author_id)));
    // Joined, not formatted: the encoded text is full of "%2F" and "%3D" that a formatter would take for its
    // own.
    return "baijia%2Flistall=method%3Dget%26app_id%3D" + id.toStdString() + "%26_skip%3D" +
           std::to_string(page) + "%26_limit%3D" + std::to_string(kPageSize) +
           "%26video_type%3Dmedia%26sort_type%3Dsort_by_time";
}

// at() throws on an absent field, so one incomplete row ends its page in the caller; the rows
// stored before it stay.
GatheredVideo baidu_listing_record(const nlohmann::json& content) {
    GatheredVideo video;
    video.third_id = json_text(content.at("vid"));
    video.title = json_text(content.at("title")).remove(kSiteSuffix);
    video.source = Baidu::kSource;
    video.source_url = json_text(content.at("video_short_url"));
    video.image_url = json_text(content.at("poster"));
    video.video_duration = json_text(content.at("duration"));
    return video;
}

// The first "sc" or "hd" stream, else the last "sd" one, else none.
QString chosen_stream(const nlohmann::json& clarities) {
    QString sd;
    for (const nlohmann::json& entry : clarities) {
        const QString key = json_text(entry.value("key", nlohmann::json()));
        // Returns at the first match in list order, so "sc" and "hd" rank equally: the order sd,
        // hd, sc gives the hd address. An "sd" entry is only remembered, because a better one may
        // still follow.
        if (key == QLatin1String("sc") || key == QLatin1String("hd")) return json_text(entry.at("url"));
        if (key == QLatin1String("sd")) sd = json_text(entry.at("url"));
    }
    return sd;
}

}  // namespace

std::vector<GatheredVideo> Baidu::get_author_videos(const QString& author_id, int max_page) const {
    // This budget lives for the one call, so nothing is counted against other searches.
    SearchBudget budget;
    return get_author_videos(author_id, max_page, budget);
}

std::vector<GatheredVideo> Baidu::get_author_videos(const QString& author_id, int max_page,
                                                    SearchBudget& budget) const {
    std::vector<GatheredVideo> videos;
    const QString url =
        hosts::url(QStringLiteral("haokan_api"), QStringLiteral("/haokan/api?cmd=baijia/listall&log=vhk"));
    // max_page is tested first, so a page beyond it is not charged to the budget.
    for (int page = 1; page <= max_page && budget.take_page(); ++page) {
        print_console(QStringLiteral("正在读取第%1页数据").arg(page));
        bool more = false;
        try {
            const nlohmann::json reply = http::request_post(url, listing_body(author_id, page));
            const nlohmann::json& data = reply.at("baijia/listall").at("data");
            for (const nlohmann::json& result : data.at("results")) {
                // A refused row leaves only the inner loop. has_more is still read, and the budget
                // test after the pause decides whether another page follows.
                if (!budget.take_row()) break;
                videos.push_back(baidu_listing_record(result.at("content")));
            }
            const nlohmann::json& has_more = data.at("has_more");
            // Only the number 1 asks for another page. A boolean, a string or an exception earlier
            // in this page leaves more false and ends the listing.
            more = has_more.is_number() && has_more == 1;
        } catch (const std::exception& error) {
            logger::warning_exception(
                error, QStringLiteral("Haokan listing of %1, page %2").arg(author_id, QString::number(page)));
            print_console(QStringLiteral("百度好看第%1页数据读取失败").arg(page));
        }
        core::pause(1);
        if (!more || budget.spent()) break;
    }
    print_console(QStringLiteral("百度好看成功读取%1条视频").arg(videos.size()));
    return videos;
}

std::vector<GatheredVideo> Baidu::get_video(const QString& detail_url) const {
    const QString page = http::request_get_text(detail_url);
    const qsizetype marker = page.indexOf(kStateStart);
    // Without the marker this position is meaningless, so the next line sets end to -1 without
    // searching. One test then covers a missing start and a missing end.
    const qsizetype start = marker + kStateStart.size();
    const qsizetype end = marker < 0 ? -1 : page.indexOf(kStateEnd, start);
    if (end < 0) throw core::Error("no page state in the Haokan page " + detail_url.toStdString());
    nlohmann::json state;
    try {
        // The end marker begins with the semicolon that closes the script statement, so the cut
        // text is the bare JSON value.
        state = nlohmann::json::parse(page.mid(start, end - start).toStdString());
    } catch (const nlohmann::json::parse_error& error) {
        throw core::Error("page state of " + detail_url.toStdString() + " is not JSON: " + error.what());
    }
    GatheredVideo video;
    try {
        const nlohmann::json& meta = state.at("curVideoMeta");
        video.third_id = json_text(meta.at("id"));
        video.title = json_text(meta.at("title"));
        video.image_url = json_text(meta.at("poster"));
        video.publish_at = json_text(meta.at("publish_time"));
        video.video_src = chosen_stream(meta.at("clarityUrl"));
    } catch (const nlohmann::json::exception& error) {
        throw core::Error("unexpected page state in " + detail_url.toStdString() + ": " + error.what());
    }
    video.source = Baidu::kSource;
    video.source_url = detail_url;
    return {video};
}

bool Baidu::download(const LinkDownloader& downloader, const QString& link) {
    // get_video either throws or returns exactly one record, so front() has an element to refer
    // to.
    const GatheredVideo video = Baidu().get_video(link).front();
    const QString name = video.title + QStringLiteral(".mp4");
    const QString target = downloader.target_of(video.title);
    // A named local: it lives until the function returns or throws, and so through the whole save.
    const TargetClaim claim(target);
    print_console(QStringLiteral("开始下载视频：%1").arg(name));
    downloader.save_in_pieces(video.video_src, target);
    print_console(QStringLiteral("下载视频完成：%1").arg(name));
    return true;
}

QStringList Baidu::author_ids(const QString& link) {
    QStringList ids;
    if (link.contains(QStringLiteral("/haokan/wiseauthor")))
        add_id(ids, query_value(link, QStringLiteral("app_id")));
    // path() drops the query, so ".../author/123?from=x" adds "123".
    if (link.contains(host_text(QStringLiteral("haokan")) + QStringLiteral("/author/")))
        add_id(ids, QUrl(link).path().section(QLatin1Char('/'), -1));
    return ids;
}

}  // namespace gather
