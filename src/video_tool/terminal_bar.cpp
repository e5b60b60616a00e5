/*
 * Draws the progress of the bar named "t" on a stream; a "total" must arrive first, since "index"
 * values are ignored until the total is above zero.
 */
#include "terminal_bar.h"

#include <unistd.h>

#include <string>

namespace process {

namespace {

constexpr int kWidth = 30;

}  // namespace

TerminalBar::TerminalBar(std::FILE* stream) : stream_(stream), terminal_(::isatty(::fileno(stream)) == 1) {}

TerminalBar::~TerminalBar() {
    if (terminal_ && shown_ >= 0) std::fputc('\n', stream_);
}

void TerminalBar::bars_callback(const QString& bar, const QString& attr, double value, double) {
    if (bar != QLatin1String("t")) return;
    if (attr == QLatin1String("total")) {
        total_ = value;
        return;
    }
    if (attr != QLatin1String("index") || total_ <= 0) return;
    const int percent = int(value / total_ * 100);
    // Off a terminal, after 20% the values 21 to 29 are dropped and 30 prints. The shown_ >= 0
    // test lets a first 0% through, because -1 / 10 is 0 too.
    if (percent == shown_ || (!terminal_ && percent / 10 == shown_ / 10 && shown_ >= 0)) return;
    shown_ = percent;
    const int filled = percent * kWidth / 100;
    const std::string drawn = std::string(filled, '#') + std::string(kWidth - filled, '.');
    std::fprintf(stream_, "%s[%s] %3d%%  %lld/%lld frames%s", terminal_ ? "\r" : "", drawn.c_str(), percent,
                 static_cast<long long>(value), static_cast<long long>(total_), terminal_ ? "" : "\n");
    std::fflush(stream_);
}

}  // namespace process
