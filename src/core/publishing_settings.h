#pragma once

#include <QString>

namespace core {

// How publish jobs get their browsers, from static/publishing.json beside the hosts settings:
//   remote_webdriver           address of a remote WebDriver (a Selenium Grid), empty for local browsers
//   publish_workers            publish jobs run side by side per confirmation
//   remote_queue_wait_seconds  how long a job waits for the remote end to hand out a browser
//   ledger_keep_days           how long the publish ledger keeps a record after its last change
// A missing file or member gives the default. A file that cannot be read, is not JSON or has a member of the
// wrong kind is set aside as a whole: every setting takes its default (local browsers among them) and
// `problem` says why.
struct PublishingSettings {
    static constexpr int kDefaultWorkers = 3;
    static constexpr int kDefaultQueueWaitSeconds = 300;
    static constexpr int kDefaultLedgerKeepDays = 365;

    QString remote_webdriver;
    int publish_workers = kDefaultWorkers;
    int remote_queue_wait_seconds = kDefaultQueueWaitSeconds;
    int ledger_keep_days = kDefaultLedgerKeepDays;
    QString problem;  // empty when the file was used

    // Reads the file afresh; never throws.
    static PublishingSettings load();

  private:
    static PublishingSettings read_file();
};

}  // namespace core
