#pragma once

#include "core/worker_pool.h"
#include "gather/download_service.h"
#include "platforms/account_service.h"
#include "platforms/ledger_last_publish.h"
#include "platforms/login_health_service.h"
#include "platforms/publishing_service.h"
#include "platforms/schedule_service.h"
#include "video/processing_service.h"

// The services the pages share, made once at start-up when the store and the settings are ready. The pool
// comes first, so every service can hand it work, and is stopped before any service goes.
class Services {
  public:
    Services();
    ~Services();

    core::WorkerPool pool;
    platforms::LedgerLastPublish last_publish;
    platforms::AccountService accounts;
    platforms::LoginHealthService health;
    platforms::PublishingService publishing;
    platforms::ScheduleService schedule;
    gather::DownloadService download;
    video::ProcessingService processing;

  private:
    // An hour before a scheduled run its accounts' logins are checked; a bad one is told in the tray.
    void check_logins_before(const ScheduledRun& run);
};
