#include "av_log_capture.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <string>

namespace video {

namespace {

thread_local ToolErrors* sink = nullptr;
thread_local std::string pending;
thread_local int print_prefix = 1;

void capture(void* object, int level, const char* format, va_list arguments) {
    if (!sink || level > AV_LOG_ERROR) return;
    char line[1024];
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &print_prefix);
    // A message may come in pieces; it is a line once its end arrives.
    pending += line;
    if (pending.empty() || pending.back() != '\n') return;
    sink->add(QString::fromStdString(pending));
    pending.clear();
}

}  // namespace

AvLogCapture::AvLogCapture(ToolErrors& errors) : previous_(sink) {
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(capture); });
    sink = &errors;
}

AvLogCapture::~AvLogCapture() {
    sink = previous_;
}

}  // namespace video
