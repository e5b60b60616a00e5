#pragma once

#include <cstdio>

#include "video/progress_logger.h"

namespace process {

// The frame bar drawn on a terminal, redrawn in place; into a file or pipe, one line per tenth.
class TerminalBar : public video::ProgressLogger {
  public:
    explicit TerminalBar(std::FILE* stream);
    ~TerminalBar() override;
    void bars_callback(const QString& bar, const QString& attr, double value, double old_value) override;

  private:
    std::FILE* stream_;
    bool terminal_;
    double total_ = 0;
    int shown_ = -1;  // percentage last drawn
};

}  // namespace process
