/*
 * Keeps records in a vector in first-come order and a hash from third_id to vector index, which
 * stays right because nothing here removes or reorders.
 */
#include "video_map.h"

namespace gather {

void VideoMap::insert(const GatheredVideo& video) {
    const auto found = index_.constFind(video.third_id);
    if (found != index_.cend()) {
        videos_[*found] = video;
        return;
    }
    index_.insert(video.third_id, videos_.size());
    videos_.push_back(video);
}

const GatheredVideo* VideoMap::find(const QString& third_id) const {
    const auto found = index_.constFind(third_id);
    return found == index_.cend() ? nullptr : &videos_[*found];
}

}  // namespace gather
