#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform_info.h"

// The one list of platforms: every other part of the program asks it.
namespace platforms {

// Every platform, in catalogue order (the order the account settings are checked and saved in).
const std::vector<PlatformInfo>& platform_catalogue();
// The rows a form lists, in that form's own order: the rows `place` gives a place (1 first, 0 for none) by
// their place, then the others in catalogue order.
std::vector<const PlatformInfo*> in_form_order(const std::function<bool(const PlatformInfo&)>& listed,
                                               const std::function<int(const PlatformInfo&)>& place);
// The row of a tag; null for a tag the program does not know.
const PlatformInfo* find_platform(const QString& tag);

// Jobs by the names the dialogs build; null when the name is unknown or its platform has no publisher yet.
const PublishJob* find_publish_job(const QString& name);
const LoginJob* find_login_job(const QString& name);

// Test-only: the row itself, so a test can put stand-in jobs into it.
PlatformInfo& platform_for_tests(const QString& tag);
// Test-only: one more row at the end, as a new platform would be; only before the catalogue is first read.
void add_platform_for_tests(PlatformInfo row);

}  // namespace platforms
