#pragma once

#include <QStringList>
#include <QThread>

#include "video_map.h"

namespace gather {

// One author search: reads the author ids from the links, gathers every author's videos and hands the whole
// result over once, also when nothing was found.
class GatherVideoByUserUpdate : public QThread {
    Q_OBJECT
  public:
    GatherVideoByUserUpdate(QStringList links, int page_num, QObject* parent = nullptr);

  signals:
    void video_data(const gather::VideoMap& result);

  protected:
    void run() override;

  private:
    QStringList links_;
    int page_num_;
};

}  // namespace gather
