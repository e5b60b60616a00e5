#pragma once

#include <vector>

#include "records.h"

// The publish task list: the video items waiting to be published.
namespace store {

// Video items
void video_insert(const VideoItem& item);
void video_delete(qint64 id);
std::vector<VideoItem> video_list();

}  // namespace store
