#pragma once

#include <QString>

namespace video {

// Receives the encoder's progress bars: the bar's name, the attribute that changed, its new and old value.
// Writing the video reports the bar "t": its "total" (frames to write) and its "index" (frames written).
class ProgressLogger {
  public:
    virtual ~ProgressLogger() = default;
    virtual void bars_callback(const QString& bar, const QString& attr, double value, double old_value) = 0;
};

}  // namespace video
