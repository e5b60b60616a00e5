#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <vector>

#include "gathered_video.h"

namespace gather {

// The result of an author search: records keyed by their third_id, in the order they first came.
class VideoMap {
  public:
    // A record whose id is already there replaces that record's content and keeps its place.
    void insert(const GatheredVideo& video);

    const std::vector<GatheredVideo>& videos() const { return videos_; }
    std::vector<GatheredVideo>& videos() { return videos_; }
    const GatheredVideo* find(const QString& third_id) const;
    bool empty() const { return videos_.empty(); }
    std::size_t size() const { return videos_.size(); }

  private:
    std::vector<GatheredVideo> videos_;
    QHash<QString, std::size_t> index_;
};

}  // namespace gather

Q_DECLARE_METATYPE(gather::VideoMap)
