#include "services.h"

#include "core/background_job.h"

Services::Services()
    : accounts(pool),
      health(pool, accounts),
      publishing(pool),
      schedule(publishing),
      download(pool, gather::DownloadService::todays_folder()),
      processing(pool) {
    health.set_last_publish_source(&last_publish);
    QObject::connect(
        &schedule, &platforms::ScheduleService::dueSoon, &health, [this](const ScheduledRun& run) {
            core::run_guarded(QStringLiteral("发布前账号检查"), [&] { check_logins_before(run); });
        });
}

void Services::check_logins_before(const ScheduledRun& run) {
    std::vector<qint64> account_ids;
    for (const auto& [tag, account] : accounts.accounts(run.gid))
        if (run.platforms.contains(tag)) account_ids.push_back(account.id);
    if (!account_ids.empty()) health.check_and_remind(account_ids);
}

// Queued work is dropped (a paced publish not due yet records that it did not run); only running jobs are
// waited for, before any service they report to goes.
Services::~Services() {
    pool.stop();
}
