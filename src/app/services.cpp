#include "services.h"

Services::Services()
    : accounts(pool),
      publishing(pool),
      schedule(publishing),
      download(pool, gather::DownloadService::todays_folder()),
      processing(pool) {}

Services::~Services() {
    pool.wait_for_done();
}
