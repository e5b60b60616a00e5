#pragma once

#include <QString>
#include <QStringList>

namespace process {

// The command as a POSIX shell line that runs exactly these arguments.
QString shell_command(const QString& program, const QStringList& arguments);

}  // namespace process
