#include "gather_video_by_user_update.h"

#include "baidu.h"
#include "core/log.h"
#include "dayu.h"
#include "gather_request.h"
#include "toutiao.h"

namespace gather {

namespace {

constexpr int kDayuGatherNum = 30;

VideoMap search(const QStringList& links, int page_num) {
    const GatherRequest request = gather_request(links, page_num);
    std::vector<GatheredVideo> found;
    auto append = [&found](std::vector<GatheredVideo> videos) {
        found.insert(found.end(), std::make_move_iterator(videos.begin()),
                     std::make_move_iterator(videos.end()));
    };
    if (!request.xigua_uids.isEmpty()) {
        const Toutiao toutiao;
        for (const QString& id : request.xigua_uids) append(toutiao.get_author_videos(id, request.page_num));
    }
    if (!request.dayu_mids.isEmpty()) {
        const Dayu dayu;
        for (const QString& id : request.dayu_mids)
            append(dayu.get_author_videos(id, kDayuGatherNum, request.page_num));
    }
    if (!request.haokan_uids.isEmpty()) {
        const Baidu baidu;
        for (const QString& id : request.haokan_uids) append(baidu.get_author_videos(id, request.page_num));
    }
    VideoMap result;
    for (GatheredVideo& video : found) {
        video.checked = true;
        result.insert(video);
    }
    return result;
}

}  // namespace

GatherVideoByUserUpdate::GatherVideoByUserUpdate(QStringList links, int page_num, QObject* parent)
    : QThread(parent), links_(std::move(links)), page_num_(page_num) {}

void GatherVideoByUserUpdate::run() {
    VideoMap result;
    try {
        result = search(links_, page_num_);
    } catch (const std::exception& error) {
        // The page waits for an answer: a search that broke off still hands over an empty result.
        logger::warning_exception(error, QStringLiteral("author search"));
    }
    emit video_data(result);
}

}  // namespace gather
