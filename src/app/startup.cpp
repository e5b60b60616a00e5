#include "startup.h"

#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>

#include "browser/chrome_profile.h"
#include "core/config.h"
#include "core/db.h"
#include "core/error.h"
#include "core/log.h"
#include "main_window.h"
#include "platforms/jobs.h"
#include "widgets/factories.h"
#include "widgets/read_qss.h"

namespace {

// Before the window exists an error is shown in a box and written to the log (or standard error).
int report_startup_failure(const std::exception& failure, bool log_ready, int argc, char** argv) {
    const QString text = QString::fromStdString(core::describe_exception(failure));
    if (log_ready)
        logger::error(QStringLiteral("start-up failed\n") + text);
    else
        std::fprintf(stderr, "start-up failed\n%s\n", text.toLocal8Bit().constData());
    std::unique_ptr<QApplication> own_app;
    if (!QApplication::instance()) own_app = std::make_unique<QApplication>(argc, argv);
    msg_warning(nullptr, QStringLiteral("程序启动失败：") + QString::fromUtf8(failure.what()),
                config::WINDOW_TITLE);
    return 1;
}

}  // namespace

int run_program(int argc, char** argv) {
    bool log_ready = false;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<MainWindow> window;
    try {
        db::DB::open(config::app_path() + QStringLiteral("/db.db"),
                     config::static_path(QStringLiteral("ins.sql")));
        logger::setup(config::static_path(QStringLiteral("log")), ::dup(STDERR_FILENO));
        log_ready = true;
        if (const int removed = browser::ChromeProfile::remove_stale_profiles())
            logger::info(QStringLiteral("removed %1 browser profiles left by an earlier run").arg(removed));
        if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
        qApp->setWindowIcon(QIcon(config::static_path(QStringLiteral("logo.ico"))));
        config::work_ready();
        platforms::register_all_platforms();
        window = std::make_unique<MainWindow>();
        apply_style_sheet(window.get());
        window->show();
    } catch (const std::exception& failure) {
        return report_startup_failure(failure, log_ready, argc, argv);
    }
    return QApplication::exec();
}
