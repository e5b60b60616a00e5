#pragma once

#include <QSize>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "video/tool_errors.h"

namespace video {

// A still image laid flush in one corner of every yuv420p picture of one size, its transparency honoured.
// The luma is blended pixel by pixel; each chroma sample takes the mean of its four pixels blended at full
// colour resolution, so neither the image's invisible pixels nor the picture's colour bleed across its edge.
class WatermarkLayer {
  public:
    WatermarkLayer(const QString& path, int input, QSize frame, const std::pair<QString, QString>& corner,
                   ToolErrors& errors);
    void blend(AVFrame& picture) const;

  private:
    struct Pixel {
        uint32_t keep = 0;  // 255 - alpha
        uint32_t laid = 0;  // image luma * alpha
    };
    struct Block {
        uint32_t keep = 0;  // the sum of 255 - alpha over the block's four pixels
        uint32_t u = 0;     // the sum of image chroma * alpha
        uint32_t v = 0;
    };

    void prepare(const AVFrame& image, QSize frame, const std::pair<QString, QString>& corner);

    int left_ = 0;  // the covered area of the picture: luma from (left_, top_), right_ and bottom_ excluded
    int top_ = 0;
    int right_ = 0;
    int bottom_ = 0;
    std::vector<Pixel> pixels_;  // over the covered area, row by row
    std::vector<Block> blocks_;  // over the chroma blocks of the area widened to whole blocks
    int block_left_ = 0;
    int block_top_ = 0;
    int block_columns_ = 0;
    int block_rows_ = 0;
};

}  // namespace video
