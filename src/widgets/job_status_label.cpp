/*
 * Sums up the running jobs in one line of text and renews it on a timer. Each refresh takes one
 * snapshot from core::running_jobs() and builds both the counts and the publish parts from it, so
 * the two agree.
 */
#include "job_status_label.h"

#include <QStringList>
#include <algorithm>

#include "core/running_job.h"

namespace widgets {

namespace {

QString publish_step(const core::JobView& job) {
    QString text = job.label + QStringLiteral("：") + job.step;
    // With a limit of 60 and 15 waited, a countdown shows 45 s and a plain wait 15/60 s; without a
    // countdown, a negative waited adds no time.
    if (job.counts_down)
        text += QStringLiteral(" 还剩 %1 s").arg(job.wait_limit - job.waited);
    else if (job.waited >= 0)
        text += QStringLiteral(" %1/%2 s").arg(job.waited).arg(job.wait_limit);
    return text;
}

}  // namespace

JobStatusLabel::JobStatusLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("label_job_status"));
    setTextFormat(Qt::PlainText);
    connect(&ticker_, &QTimer::timeout, this, &JobStatusLabel::refresh);
    ticker_.start(1000);
    // Fills the label at once, as the first tick comes only a second later.
    refresh();
}

void JobStatusLabel::refresh() {
    const std::vector<core::JobView> jobs = core::running_jobs();
    auto count = [&jobs](core::JobKind kind) {
        return std::count_if(jobs.begin(), jobs.end(),
                             [kind](const core::JobView& job) { return job.kind == kind; });
    };
    QStringList parts{QStringLiteral("正在运行：发布 %1 · 下载 %2 · 处理 %3")
                          .arg(count(core::JobKind::publish))
                          .arg(count(core::JobKind::download))
                          .arg(count(core::JobKind::processing))};
    for (const core::JobView& job : jobs)
        if (job.kind == core::JobKind::publish) parts << publish_step(job);
    setText(parts.join(QStringLiteral("　　")));
    setToolTip(parts.join(QLatin1Char('\n')));
}

}  // namespace widgets
