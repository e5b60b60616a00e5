#pragma once

#include <QString>

namespace gather {

// A file name made from outside text that stays inside its folder and is valid on Windows too: the
// characters \ / : * ? " < > | and control characters become "_", an over-long stem is cut, trailing dots
// and blanks become "_", a device name (CON, NUL, COM1, ...) gets "_" in front, and an empty name is "_".
QString safe_file_name(const QString& stem, const QString& suffix = {});

}  // namespace gather
