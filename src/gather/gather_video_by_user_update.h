#pragma once

#include <QStringList>

#include "video_map.h"

namespace gather {

// One author search: reads the author ids from the links and gathers every author's videos, all at once.
class GatherVideoByUserUpdate {
  public:
    GatherVideoByUserUpdate(QStringList links, int page_num);

    // Blocks on the network; holds at most what a SearchBudget allows. A failure is logged, told in one
    // console line, and answers what was found before it.
    VideoMap run() const;

  private:
    QStringList links_;
    int page_num_;
};

}  // namespace gather
