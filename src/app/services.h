#pragma once

#include "core/worker_pool.h"
#include "gather/download_service.h"
#include "platforms/account_service.h"
#include "platforms/publishing_service.h"
#include "platforms/schedule_service.h"
#include "video/processing_service.h"

// The services the pages share, made once at start-up when the store and the settings are ready. The pool
// comes first, so every service can hand it work, and is waited for before any service goes.
class Services {
  public:
    Services();
    ~Services();

    core::WorkerPool pool;
    platforms::AccountService accounts;
    platforms::PublishingService publishing;
    platforms::ScheduleService schedule;
    gather::DownloadService download;
    video::ProcessingService processing;
};
