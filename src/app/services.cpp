#include "services.h"

Services::Services()
    : accounts(pool),
      health(pool, accounts),
      publishing(pool),
      download(pool, gather::DownloadService::todays_folder()),
      processing(pool) {}

Services::~Services() {
    pool.wait_for_done();
}
