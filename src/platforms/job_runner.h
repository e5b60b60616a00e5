#pragma once

#include <vector>

#include "store/records.h"

// The three job algorithms, written once for every platform; a platform's row supplies its page class.
namespace platforms {

struct PlatformInfo;

// Headless publishing browser (on the remote WebDriver end when one is set), to_home, then every item with
// its start line and its result line (published, saved as a draft, unconfirmed or failed); once the browser
// is lost, every item left gets its failure line, the first saying why. The browser is quit at the end, also
// when to_home fails. False when no browser could be started, to_home failed or the browser was lost.
bool run_publish_job(const PlatformInfo& platform, const AccountRecord& account,
                     const std::vector<VideoItem>& items);
// Visible browser and the platform's login; quit after a login, left open for the operator when it failed.
bool run_login_job(const PlatformInfo& platform, const AccountRecord& account);
// Console line, visible browser and to_home; the browser stays open for the operator, also after an error.
void run_opener(const PlatformInfo& platform, const AccountRecord& account);

}  // namespace platforms
