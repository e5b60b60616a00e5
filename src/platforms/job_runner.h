#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "browser/web_driver.h"
#include "core/records.h"

// The three job algorithms, written once for every platform; platform_jobs.h binds them to a publisher class.
namespace platforms {

// A platform's page driver made on a browser for an account, seen through the two calls a publish job needs.
struct BoundPublisher {
    std::function<void()> to_home;
    std::function<bool(const VideoItem&)> publish_video;
};
using PublisherFactory = std::function<BoundPublisher(browser::WebDriver&, const AccountRecord&)>;
// Runs a platform step (login or to_home) on a fresh page driver.
using PageStep = std::function<void(browser::WebDriver&, const AccountRecord&)>;

// Headless browser, to_home, then every item with its start, success or failure line; the browser is quit at
// the end, also when to_home fails. False when no browser could be started or to_home failed.
bool run_publish_job(const QString& tag, const QString& display_name, const AccountRecord& account,
                     const std::vector<VideoItem>& items, const PublisherFactory& make_publisher);
// Visible browser and the platform's login; quit after a login, left open for the operator when it failed.
bool run_login_job(const QString& job_name, const AccountRecord& account, const PageStep& login);
// Console line, visible browser and to_home; the browser stays open for the operator, also after an error.
void run_opener(const QString& console_line, const AccountRecord& account, const PageStep& to_home);

}  // namespace platforms
