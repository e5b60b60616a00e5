#include "startup.h"

#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>
#include <optional>

#include "browser/chrome_profile.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/instance_lock.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/publishing_settings.h"
#include "instance_handover.h"
#include "interrupted_runs.h"
#include "main_window.h"
#include "platforms/platform_catalogue.h"
#include "services.h"
#include "store/db.h"
#include "store/first_start.h"
#include "store/protection_check.h"
#include "store/store_too_new.h"
#include "widgets/factories.h"
#include "widgets/read_qss.h"
#include "widgets/wheel_guard.h"

namespace {

// A store from a newer program is the one failure the operator can mend by installing that program.
QString operator_text(const std::exception& failure) {
    if (dynamic_cast<const store::StoreTooNew*>(&failure))
        return QStringLiteral(
            "数据库来自更新版本的本程序，当前版本无法打开，数据未作任何改动。请安装最新版本后再启动。");
    return QStringLiteral("程序启动失败：") + QString::fromUtf8(failure.what());
}

// Before the window exists an error is shown in a box and written to the log (or standard error).
int report_startup_failure(const std::exception& failure, bool log_ready, int argc, char** argv) {
    const QString text = QString::fromStdString(core::describe_exception(failure));
    if (log_ready)
        logger::error(QStringLiteral("start-up failed\n") + text);
    else
        std::fprintf(stderr, "start-up failed\n%s\n", text.toLocal8Bit().constData());
    std::unique_ptr<QApplication> own_app;
    if (!QApplication::instance()) own_app = std::make_unique<QApplication>(argc, argv);
    widgets::msg_warning(nullptr, operator_text(failure), config::WINDOW_TITLE);
    return 1;
}

// Before the store is touched, which the running copy owns: it is asked to show its window, and only when
// it does not answer is the operator told in a box.
int hand_over_to_running_copy(int argc, char** argv) {
    std::unique_ptr<QApplication> own_app;
    if (!QApplication::instance()) own_app = std::make_unique<QApplication>(argc, argv);
    if (InstanceHandover::ask_running_copy_to_show(locations::home_path())) return 0;
    const QString text = QStringLiteral("程序已经在运行，请勿重复打开。");
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    widgets::msg_warning(nullptr, text, config::WINDOW_TITLE);
    return 1;
}

void bring_to_front(QWidget* window) {
    window->showNormal();
    window->raise();
    window->activateWindow();
}

QString lost_secret_line(const store::LostSecret& lost) {
    const QString what = lost.password && lost.login ? QStringLiteral("密码和登录")
                         : lost.password             ? QStringLiteral("密码")
                                                     : QStringLiteral("登录");
    const platforms::PlatformInfo* platform = platforms::find_platform(lost.platform_tag);
    return QStringLiteral("%1 / %2 / %3：%4")
        .arg(lost.group_name, platform ? platform->display_name : lost.platform_tag, lost.username, what);
}

// Once per changed key: which saved passwords and logins must be given again.
void tell_lost_secrets(const std::vector<store::LostSecret>& lost) {
    if (lost.empty()) return;
    QStringList lines{
        QStringLiteral("数据保护密钥已更换，以下账号保存的密码或登录无法再读取，请重新输入密码或重新授权：")};
    for (const store::LostSecret& secret : lost) lines << lost_secret_line(secret);
    logger::warning(lines.join(QLatin1Char('\n')));
    widgets::msg_warning(nullptr, lines.join(QLatin1Char('\n')), config::WINDOW_TITLE);
}

// What opening the store mended (a ledger table kept aside and made anew), once, in a box and in the log.
void tell_store_notices(MainWindow& window) {
    for (const QString& notice : store::DB::instance().notices()) {
        logger::warning(notice);
        widgets::msg_warning(&window, notice, config::WINDOW_TITLE);
    }
}

}  // namespace

int run_program(int argc, char** argv) {
    bool log_ready = false;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<Services> services;
    std::unique_ptr<MainWindow> window;
    std::optional<core::InstanceLock> instance;
    std::unique_ptr<InstanceHandover> handover;
    try {
        store::prepare_home();
        instance.emplace(locations::home_path() + QStringLiteral("/db.db.lock"));
        if (!instance->acquired()) return hand_over_to_running_copy(argc, argv);
        // The log first: the store's migration and a refused store are written there.
        logger::setup(locations::user_path(QStringLiteral("log")), ::dup(STDERR_FILENO));
        log_ready = true;
        store::DB::open(locations::home_path() + QStringLiteral("/db.db"),
                        locations::static_path(QStringLiteral("ins.sql")));
        if (const int removed = browser::ChromeProfile::remove_stale_profiles())
            logger::info(QStringLiteral("removed %1 browser profiles left by an earlier run").arg(removed));
        // Before any run can start: what a program killed in the middle of one left behind is settled.
        const LedgerRecovery interrupted = platforms::PublishingService::recover_interrupted(
            core::PublishingSettings::load().ledger_keep_days);
        if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
        widgets::WheelGuard::install();
        qApp->setWindowIcon(QIcon(locations::static_path(QStringLiteral("logo.ico"))));
        tell_lost_secrets(store::check_protection_key());
        store::work_ready();
        services = std::make_unique<Services>();
        window = std::make_unique<MainWindow>(*services);
        window->show();
        tell_interrupted_runs(interrupted, *window, services->publishing);
        tell_store_notices(*window);
        handover = std::make_unique<InstanceHandover>(locations::home_path(),
                                                      [shown = window.get()] { bring_to_front(shown); });
        // The quick exit skips destructors; the socket file must not outlive the program all the same.
        window->set_before_quit([&handover] { handover.reset(); });
    } catch (const std::exception& failure) {
        return report_startup_failure(failure, log_ready, argc, argv);
    }
    return QApplication::exec();
}
