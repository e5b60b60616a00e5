#pragma once

#include <QString>

namespace platforms {

struct PlatformInfo;

// The console line telling the operator that the form offered no category with this text, so the item goes
// out under the page's default one. Nothing for an empty text, which chooses no category.
void warn_category_not_found(const PlatformInfo& platform, const QString& category);

}  // namespace platforms
