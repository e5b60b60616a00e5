#pragma once

#include <QString>

namespace core {

// How publish jobs get their browsers, from static/publishing.json beside the hosts settings:
//   remote_webdriver           address of a remote WebDriver (a Selenium Grid), empty for local browsers
//   publish_workers            publish jobs run side by side per confirmation
//   remote_queue_wait_seconds  how long a job waits for the remote end to hand out a browser
// A missing file or member gives the default; a member of the wrong kind is an error.
struct PublishingSettings {
    static constexpr int kDefaultWorkers = 3;
    static constexpr int kDefaultQueueWaitSeconds = 300;

    QString remote_webdriver;
    int publish_workers = kDefaultWorkers;
    int remote_queue_wait_seconds = kDefaultQueueWaitSeconds;

    // Reads the file afresh; throws core::Error when it is not JSON or a member is wrong.
    static PublishingSettings load();
};

}  // namespace core
