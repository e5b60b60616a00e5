#include "transcoding_bar_logger.h"

namespace video {

void TranscodingBarLogger::bars_callback(const QString& bar, const QString& attr, double value, double) {
    if (attr == QLatin1String("total")) {
        total_ = value;
        return;
    }
    if (bar == QLatin1String("t") && attr == QLatin1String("index") && total_ > 0)
        process_num_.store(int(value / total_ * 100));
}

}  // namespace video
