/*
 * Runs a handler's work and turns any exception into a log entry and a warning box, so that none
 * escapes into Qt's event loop.
 */
#include "guarded_handler.h"

#include "core/error.h"
#include "core/log.h"
#include "factories.h"

namespace widgets {

bool run_handler(QWidget* parent, const QString& what, const std::function<void()>& work) {
    QString reason;
    try {
        work();
        return true;
    } catch (const std::exception& failure) {
        logger::warning_exception(failure, what);
        // Only the first line is shown to the user: "timeout\nstack" becomes "timeout".
        reason = QString::fromUtf8(failure.what()).section(QLatin1Char('\n'), 0, 0);
    } catch (...) {
        logger::warning(what + QStringLiteral(": unknown error\n") +
                        QString::fromStdString(core::current_stack()));
        reason = QStringLiteral("未知错误");
    }
    msg_warning(parent, what + QStringLiteral("失败：") + reason);
    return false;
}

std::function<void()> guarded(QWidget* parent, const QString& what, std::function<void()> work) {
    // Everything is captured by value, as the handler outlives this call; parent must still exist
    // when it runs.
    return [parent, what, work = std::move(work)] { run_handler(parent, what, work); };
}

}  // namespace widgets
