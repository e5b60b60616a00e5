#pragma once

#include <QString>

namespace gather {

// The three files named after one gathered video.
struct DataFilepath {
    QString pic_path;              // cover image
    QString video_path;            // downloaded video, "_" in front of the title
    QString transcoding_filepath;  // processed video
};

// Base of every gatherer; holds no state.
class BaseGather {
  public:
    // Names built from the cleaned title inside the folder, joined with "/"; nothing is created.
    static DataFilepath get_data_filepath(const QString& data_save_dir, const QString& title);

  protected:
    BaseGather() = default;
    ~BaseGather() = default;
};

}  // namespace gather
