/*
 * Runs a job and stops its exceptions here, logging the details and printing a short line.
 */
#include "background_job.h"

#include "console.h"
#include "error.h"
#include "log.h"

namespace core {

void run_guarded(const QString& what, const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& failure) {
        logger::warning_exception(failure, what);
        // The console gets the first line only.
        const QString reason = QString::fromUtf8(failure.what()).section(QLatin1Char('\n'), 0, 0);
        print_console(what + QStringLiteral("失败：") + reason);
    } catch (...) {
        // No exception object is available here, so the current stack is logged.
        logger::warning(what + QStringLiteral(": unknown error\n") + QString::fromStdString(current_stack()));
        print_console(what + QStringLiteral("失败：未知错误"));
    }
}

}  // namespace core
