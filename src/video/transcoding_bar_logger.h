#pragma once

#include <atomic>

#include "progress_logger.h"

namespace video {

// Keeps one row's percentage in step with the frame bar "t"; the interface thread reads the number.
class TranscodingBarLogger : public ProgressLogger {
  public:
    explicit TranscodingBarLogger(std::atomic<int>& process_num) : process_num_(process_num) {}
    void bars_callback(const QString& bar, const QString& attr, double value, double old_value) override;

  private:
    std::atomic<int>& process_num_;
    double total_ = 0;
};

}  // namespace video
