/*
 * Resolves a share link to its real address, cuts the item id from it, asks the share interface
 * for description and playback address, and saves the stream under a name reserved on disk
 * beforehand. A failed lookup is logged and comes back as an empty optional before any file is
 * created, which download reports as false. A failed transfer removes the reserved file and
 * throws.
 */
#include "douyin.h"

#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include "core/console.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/http.h"
#include "core/log.h"
#include "json_text.h"
#include "link_downloader.h"
#include "safe_file_name.h"
#include "toutiao.h"

namespace gather {

namespace {

http::Headers desktop_headers() {
    return {{"User-Agent", config::UserAgentPc.toStdString()}};
}

QString item_id_of(const QString& resolved) {
    // Cuts at the first "/?", so ".../video/123/?a=1" becomes ".../video/123" and the last part is
    // "123".
    QString address = resolved.section(QStringLiteral("/?"), 0, 0);
    // ".../123/" without a query names the same item as ".../123/?...".
    if (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return address.split(QLatin1Char('/')).last();
}

QString title_of(const QString& desc) {
    const QString cleaned = files::clear_title_character(desc);
    if (!cleaned.isEmpty()) return cleaned;
    // The random part runs from 0 to 999999 and keeps apart most untitled videos of the same
    // second; claim_target numbers those that still collide.
    return files::date(QStringLiteral("%Y%m%d%H%M%S")) + QLatin1Char('_') +
           QString::number(QRandomGenerator::global()->bounded(1000000));
}

// Claims the first free name of title.mp4, title_2.mp4, ... by creating it, so that two downloads never
// write one file, also when they run at the same time.
QString claim_target(const QString& folder, const QString& title) {
    for (int copy = 1;; ++copy) {
        const QString stem = copy == 1 ? title : QStringLiteral("%1_%2").arg(title, QString::number(copy));
        QFile file(folder + QLatin1Char('/') + safe_file_name(stem, QStringLiteral(".mp4")));
        // NewOnly makes the open fail on an existing file, so the test and the creation are one
        // step. The empty file stays behind as the reservation when the QFile closes.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file.fileName();
        // If the file exists, the name is taken and the next number is tried. If it does not, as
        // with a missing folder, other numbers would fail too and the loop would not end.
        if (!file.exists())
            throw core::Error("cannot create " + file.fileName().toStdString() + ": " +
                              file.errorString().toStdString());
    }
}

}  // namespace

std::optional<QString> Douyin::download_video(const QString& video_url, const QString& video_filepath) const {
    const QString resolved = http::get_real_location(video_url);
    const std::optional<DouyinVideoInfo> info = get_video_info(item_id_of(resolved));
    if (!info) return std::nullopt;
    const QString target = claim_target(video_filepath, title_of(info->desc));
    try {
        http::download_file(info->play_url, target, desktop_headers());
    } catch (...) {
        // The claimed name was still empty: give it back.
        QFile::remove(target);
        // Rethrows the original exception with its type intact.
        throw;
    }
    return target;
}

std::optional<DouyinVideoInfo> Douyin::get_video_info(const QString& item_id) const {
    try {
        const nlohmann::json reply =
            http::request_get_json(hosts::url(QStringLiteral("douyin_share"),
                                              QStringLiteral("/web/api/v2/aweme/iteminfo/?item_ids=") +
                                                  QString::fromLatin1(QUrl::toPercentEncoding(item_id))),
                                   desktop_headers());
        // An empty item_list makes at(0) throw, so an unknown item ends in the same catch as a
        // failed request.
        const nlohmann::json& item = reply.at("item_list").at(0);
        return DouyinVideoInfo{json_text(item.at("desc")),
                               playback_address(json_text(item.at("video").at("vid")))};
    } catch (const std::exception& error) {
        logger::warning_exception(error, QStringLiteral("Douyin item %1").arg(item_id));
        print_console(QStringLiteral("获取抖音视频地址失败"));
        return std::nullopt;
    }
}

bool Douyin::download(const LinkDownloader& downloader, const QString& link) {
    print_console(QStringLiteral("开始下载抖音视频"));
    if (!Douyin().download_video(link, downloader.folder())) return false;
    print_console(QStringLiteral("抖音视频下载完成"));
    return true;
}

}  // namespace gather
