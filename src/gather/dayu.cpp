/*
 * Lists an author's videos through a paged JSON interface, looks up the record of one UC link, and
 * saves a video by reading its source address from the page in a browser. The records here leave
 * video_src unset, so download takes only the title from get_video, claims the file name made from
 * it and lets download_video open the page. Both derive the path from the same folder and title,
 * so the claim names the file that is written. Listing errors are logged page by page; those of
 * the single-video path reach the caller.
 */
#include "dayu.h"

#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include "browser/web_driver.h"
#include "browser/webdriver_factory.h"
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

const QString kVideoXPath = QStringLiteral("//video[@class=\"video-player\"]");
constexpr double kPageSettle = 3;

QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Gives nothing for an element whose body has no "videos", and the caller passes over it. An
// absent field or an empty "videos" array throws instead, which ends the rest of that page.
std::optional<GatheredVideo> dayu_listing_record(const nlohmann::json& element) {
    GatheredVideo video;
    video.third_id = json_text(element.at("content_id"));
    video.title = json_text(element.at("title"));
    video.image_url = json_text(element.at("cover_url"));
    const nlohmann::json& body = element.at("body");
    const auto videos = body.find("videos");
    if (videos == body.end()) return std::nullopt;
    video.video_duration = json_text(videos->at(0).at("duration"));
    // Keeps the date part: "2021-03-04 10:20:30" would become "2021-03-04".
    video.publish_at = json_text(element.at("published_at")).left(10);
    // The address is built around wm_cid, one of the two parameters lookup_address reads, so a
    // listed video can be handed to get_video later.
    video.source_url =
        hosts::url(QStringLiteral("uc_video"),
                   QStringLiteral("/video.html?uc_param_str=frdnsnpfvecpntnwprdssskt&wm_cid=") +
                       encoded(video.third_id));
    video.source = Dayu::kSource;
    return video;
}

// The content interface address of a UC link: by wm_aid on the origin path when present, else by wm_cid.
std::optional<QString> lookup_address(const QString& detail_url) {
    const QUrlQuery query(QUrl(detail_url).query());
    const QString options = QStringLiteral("?biz_id=1002&_fetch_author=1&_fetch_incrs=1");
    // The value is fully decoded and then encoded again, here and below. An id written "a%2Fb" in
    // the link goes out as "a%2Fb"; encoding it undecoded would give "a%252Fb".
    if (query.hasQueryItem(QStringLiteral("wm_aid")))
        return hosts::url(QStringLiteral("dayu_origin"),
                          QStringLiteral("/contents/origin/") +
                              encoded(query.queryItemValue(QStringLiteral("wm_aid"), QUrl::FullyDecoded)) +
                              options);
    if (query.hasQueryItem(QStringLiteral("wm_cid")))
        return hosts::url(QStringLiteral("dayu"),
                          QStringLiteral("/contents/") +
                              encoded(query.queryItemValue(QStringLiteral("wm_cid"), QUrl::FullyDecoded)) +
                              options);
    return std::nullopt;
}

}  // namespace

std::vector<GatheredVideo> Dayu::get_author_videos(const QString& author_id, int gather_num,
                                                   int max_page) const {
    SearchBudget budget;
    return get_author_videos(author_id, gather_num, max_page, budget);
}

std::vector<GatheredVideo> Dayu::get_author_videos(const QString& author_id, int gather_num, int max_page,
                                                   SearchBudget& budget) const {
    std::vector<GatheredVideo> videos;
    for (int page = 1; page <= max_page && budget.take_page(); ++page) {
        print_console(QStringLiteral("正在读取第%1页").arg(page));
        try {
            // The three-argument arg() fills its places in one pass. Chained calls would take the
            // "%2" of an encoded id such as "a%2Fb" for the place of gather_num.
            const nlohmann::json reply = http::request_get_json(hosts::url(
                QStringLiteral("dayu"),
                QStringLiteral(
                    "/contents/author/%1?biz_id=1002&_size=%2&_page=%3&_order_type=published_at&status=1"
                    "&_fetch=1&uc_param_str=frdnsnpfvecpntnwprdsssnikt")
                    .arg(encoded(author_id), QString::number(gather_num), QString::number(page))));
            const nlohmann::json& data = reply.at("data");
            // Leaves the page loop at once, without the pause. A null "data" counts as empty too.
            if (data.empty()) break;
            for (const nlohmann::json& element : data) {
                auto video = dayu_listing_record(element);
                // Tested before take_row(), so an element without a video uses up none of the row
                // budget.
                if (!video) continue;
                if (!budget.take_row()) break;
                videos.push_back(std::move(*video));
            }
        } catch (const std::exception& error) {
            logger::warning_exception(
                error, QStringLiteral("Dayu listing of %1, page %2").arg(author_id, QString::number(page)));
        }
        // Reached after a failed page as well: the rows it stored before the failure stay, and the
        // next page is read unless the budget is spent.
        if (budget.spent()) break;
        core::pause(1);
    }
    print_console(QStringLiteral("大鱼号成功读取%1条视频").arg(videos.size()));
    return videos;
}

std::vector<GatheredVideo> Dayu::get_video(const QString& detail_url) const {
    const std::optional<QString> address = lookup_address(detail_url);
    // No request is made for a link with neither parameter; download turns the empty list into
    // false.
    if (!address) return {};
    // Outside the try block, so a failed request keeps its own exception; the catch below rewords
    // only a reply of the wrong shape.
    const nlohmann::json reply = http::request_get_json(*address);
    GatheredVideo video;
    try {
        const nlohmann::json& data = reply.at("data");
        video.third_id = json_text(data.at("content_id"));
        video.title = json_text(data.at("title"));
        video.image_url = json_text(data.at("cover_url"));
    } catch (const nlohmann::json::exception& error) {
        throw core::Error("unexpected Dayu reply for " + detail_url.toStdString() + ": " + error.what());
    }
    video.source = Dayu::kSource;
    video.source_url = detail_url;
    // No date is read from this reply, so the field gets a dash.
    video.publish_at = QStringLiteral("-");
    return {video};
}

QString Dayu::download_video(browser::WebDriver& webdriver, const QString& source_url,
                             const QString& data_save_dir, const QString& title) const {
    const QString target = get_data_filepath(data_save_dir, title).video_path;
    if (QFileInfo::exists(target)) return target;
    print_console(QStringLiteral("开始下载视频：%1").arg(title));
    webdriver.get(source_url);
    // find_element is called once, with no retry here, so the page gets time to settle first.
    core::pause(kPageSettle);
    const browser::WebElement player = webdriver.find_element(browser::By::XPath, kVideoXPath);
    // The property, not the attribute: a relative source comes back as a full address.
    const browser::Json src = webdriver.execute_script(QStringLiteral("return arguments[0].src;"),
                                                       browser::Json::array({player.reference()}));
    // The type is tested first because get<std::string>() throws on a null or any other non-string
    // value.
    if (!src.is_string() || src.get<std::string>().empty())
        throw core::Error("the video of " + source_url.toStdString() + " has no source");
    http::download_file(QString::fromStdString(src.get<std::string>()), target);
    print_console(QStringLiteral("视频下载成功：%1").arg(title));
    return target;
}

bool Dayu::download(const LinkDownloader& downloader, const QString& link) {
    const Dayu dayu;
    const std::vector<GatheredVideo> videos = dayu.get_video(link);
    if (videos.empty()) return false;
    const QString title = videos.front().title;
    // Declared before the browser and so destroyed after it: the claim is still held while the
    // browser is being ended.
    const TargetClaim claim(get_data_filepath(downloader.folder(), title).video_path);
    // The browser is ended when this returns, whichever step failed.
    const std::unique_ptr<browser::WebDriver> webdriver = browser::get_webdriver_instance(true);
    // A null pointer from the factory counts as not downloaded, like a link without a video id.
    if (!webdriver) return false;
    dayu.download_video(*webdriver, link, downloader.folder(), title);
    return true;
}

QStringList Dayu::author_ids(const QString& link) {
    QStringList ids;
    add_id(ids, query_value(link, QStringLiteral("mid")));
    return ids;
}

}  // namespace gather
