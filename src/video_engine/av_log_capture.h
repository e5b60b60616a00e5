#pragma once

#include "video/tool_errors.h"

namespace video {

// While it lives, libav's error lines from this thread go to `errors`, as ffmpeg's would reach its error
// output; lines from other threads and below error level are dropped.
class AvLogCapture {
  public:
    explicit AvLogCapture(ToolErrors& errors);
    ~AvLogCapture();
    AvLogCapture(const AvLogCapture&) = delete;
    AvLogCapture& operator=(const AvLogCapture&) = delete;

  private:
    ToolErrors* previous_;
};

}  // namespace video
