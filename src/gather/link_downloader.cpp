#include "link_downloader.h"

#include <QFileInfo>

#include "baidu.h"
#include "browser/webdriver_factory.h"
#include "core/console.h"
#include "core/constants.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/pause.h"
#include "dayu.h"
#include "douyin.h"
#include "gather_site.h"
#include "m3u8_helper.h"
#include "safe_file_name.h"
#include "target_claim.h"
#include "toutiao.h"

namespace gather {

namespace {

const http::Headers kDesktopAgent = {{"User-Agent", config::UserAgentPc.toStdString()}};

// "https://m.toutiaoimg.cn/group/6812345/?app=news" -> "6812345".
QString share_item_id(const QString& link) {
    return link.section(QStringLiteral("/?"), 0, 0).section(QLatin1Char('/'), -1);
}

}  // namespace

LinkDownloader::LinkDownloader(QString folder, http::PercentSink on_percent, ExtractorOptions extractor)
    : folder_(std::move(folder)), on_percent_(std::move(on_percent)), extractor_(std::move(extractor)) {}

bool LinkDownloader::handle_other(const QString& link) const {
    const GatherSite* site = site_of_link(link);
    if (!site) {
        print_console(QStringLiteral("不支持的视频链接：%1").arg(link));
        return false;
    }
    if (site->by_extractor) {
        print_console(QStringLiteral("开始下载视频：%1").arg(link));
        VideoExtractor(extractor_).download(link, folder_, site->whole_playlist, on_percent_);
        return true;
    }
    return site->download(*this, link);
}

void LinkDownloader::download_m3u8(const QString& link, const QString& title) const {
    HlsOptions options;
    options.on_percent = on_percent_;
    M3u8Helper(options).download(link, folder_, files::clear_title_character(title));
}

QString LinkDownloader::target_of(const QString& title) const {
    // A page title may hold characters no file name can; the name keeps the rest of it.
    return folder_ + QLatin1Char('/') + safe_file_name(title, QStringLiteral(".mp4"));
}

bool LinkDownloader::download_xigua(const QString& link) const {
    return download_xigua_video(link, XiguaSource::Page);
}

bool LinkDownloader::download_toutiao_share(const QString& link) const {
    return download_xigua_video(
        hosts::url(QStringLiteral("xigua"), QStringLiteral("/i") + share_item_id(link) + QLatin1Char('/')),
        XiguaSource::Share);
}

bool LinkDownloader::download_xigua_video(const QString& link, XiguaSource source) const {
    const GatheredVideo video = Toutiao().get_video(link).front();
    const QString name = video.title + QStringLiteral(".mp4");
    const QString target = target_of(video.title);
    const TargetClaim claim(target);
    if (QFileInfo::exists(target)) {
        print_console(source == XiguaSource::Page ? QStringLiteral("已存在视频：%1 跳过！").arg(name)
                                                  : QStringLiteral("已存在视频：%1，跳过！").arg(name));
        core::pause(1);
        return true;
    }
    print_console(QStringLiteral("开始下载视频：%1").arg(name));
    if (source == XiguaSource::Page)
        http::download_file(video.video_src, target, kDesktopAgent);
    else
        http::download_largefile(video.video_src, target, kDesktopAgent, on_percent_);
    print_console(QStringLiteral("下载视频完成：%1").arg(name));
    return true;
}

bool LinkDownloader::download_haokan(const QString& link) const {
    const GatheredVideo video = Baidu().get_video(link).front();
    const QString name = video.title + QStringLiteral(".mp4");
    const QString target = target_of(video.title);
    const TargetClaim claim(target);
    print_console(QStringLiteral("开始下载视频：%1").arg(name));
    http::download_largefile(video.video_src, target, kDesktopAgent, on_percent_);
    print_console(QStringLiteral("下载视频完成：%1").arg(name));
    return true;
}

bool LinkDownloader::download_dayu(const QString& link) const {
    const Dayu dayu;
    const std::vector<GatheredVideo> videos = dayu.get_video(link);
    if (videos.empty()) return false;
    const QString title = videos.front().title;
    const TargetClaim claim(BaseGather::get_data_filepath(folder_, title).video_path);
    // The browser is ended when this returns, whichever step failed.
    const std::unique_ptr<browser::WebDriver> webdriver = browser::get_webdriver_instance(true);
    if (!webdriver) return false;
    dayu.download_video(*webdriver, link, folder_, title);
    return true;
}

bool LinkDownloader::download_douyin(const QString& link) const {
    print_console(QStringLiteral("开始下载抖音视频"));
    if (!Douyin().download_video(link, folder_)) return false;
    print_console(QStringLiteral("抖音视频下载完成"));
    return true;
}

}  // namespace gather
