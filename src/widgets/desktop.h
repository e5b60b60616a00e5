#pragma once

#include <QString>

namespace widgets {

// Opens a file, folder or web address with the system's default application; false when none could.
bool open_with_default_app(const QString& path_or_url);

}  // namespace widgets
