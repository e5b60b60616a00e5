#pragma once

#include <QString>
#include <QStringList>

namespace process {

// The command as a shell line that runs exactly these arguments; a word with control characters is written
// in the $'...' form (bash, zsh, ksh, and POSIX shells since 2024).
QString shell_command(const QString& program, const QStringList& arguments);

}  // namespace process
