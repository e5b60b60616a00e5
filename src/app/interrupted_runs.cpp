/*
 * Builds one message about the interrupted runs and acts on the operator's answer. The totals
 * choose the dialog: with no failed items only the history is offered, otherwise a retry as well.
 * Unconfirmed items are not retried from here, because they may already be published.
 */
#include "interrupted_runs.h"

#include <QDateTime>
#include <QStringList>

#include "core/constants.h"
#include "core/log.h"
#include "main_window.h"
#include "platforms/publishing_service.h"
#include "widgets/factories.h"

namespace {

// Zero counts are left out: 2 failed and 1 unconfirmed give two parts joined by a comma, 2 failed
// alone give one.
QString run_line(const InterruptedRun& run) {
    QStringList parts;
    if (run.failed) parts << QStringLiteral("%1项未发布（程序中断）").arg(run.failed);
    if (run.unconfirmed) parts << QStringLiteral("%1项已点击提交，结果未确认").arg(run.unconfirmed);
    const QString started =
        QDateTime::fromSecsSinceEpoch(run.started_at).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The three values go in with one arg call, so a group name that contains %3 is not itself
    // filled in.
    return QStringLiteral("%1开始的发布（分组：%2）：%3")
        .arg(started, run.group_name, parts.join(QStringLiteral("，")));
}

}  // namespace

// The hints follow the totals, so each appears once however many runs there are.
QString interrupted_runs_text(const LedgerRecovery& found) {
    QStringList lines{QStringLiteral("上次程序在发布中途退出，发布记录已整理：")};
    for (const InterruptedRun& run : found.runs) lines << run_line(run);
    if (found.unconfirmed)
        lines << QStringLiteral(
            "结果未确认的项目可能已发布，请先在平台后台确认，再到\"发布记录\"中勾选重发。");
    if (found.failed) lines << QStringLiteral("\"重发失败项\"将未发布的项目在原账号上重新发布。");
    return lines.join(QLatin1Char('\n'));
}

void tell_interrupted_runs(const LedgerRecovery& found, MainWindow& window,
                           platforms::PublishingService& publishing) {
    if (found.empty()) return;
    logger::warning(QStringLiteral("interrupted publish runs: %1, %2 unconfirmed, %3 failed")
                        .arg(found.runs.size())
                        .arg(found.unconfirmed)
                        .arg(found.failed));
    const QString text = interrupted_runs_text(found);
    if (found.failed == 0) {
        if (widgets::msg_with_action(&window, text, QStringLiteral("查看发布记录"), config::WINDOW_TITLE))
            window.show_history();
        return;
    }
    const QMessageBox::StandardButton answer = widgets::msg_choice(
        &window, config::WINDOW_TITLE, text, QStringLiteral("重发失败项"), QStringLiteral("查看发布记录"));
    // No stands for the history button and Yes for the retry; any other answer leaves everything
    // as it is.
    if (answer == QMessageBox::No) window.show_history();
    if (answer != QMessageBox::Yes) return;
    try {
        // The first exception ends the loop: retries already handed over stay, and later runs are
        // not tried.
        for (const InterruptedRun& run : found.runs)
            if (run.failed) publishing.retry(run.run_id, {});
    } catch (const std::exception& failure) {
        // The window is up: a store that will not take the retry leaves it to the history page.
        logger::warning_exception(failure, QStringLiteral("retrying the interrupted runs failed"));
        widgets::msg_warning(&window, QStringLiteral("重发失败项未能开始，请稍后在\"发布记录\"中重发。"),
                             config::WINDOW_TITLE);
    }
}
