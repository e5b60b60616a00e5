#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace video {

// A local path as ffmpeg must read it: never taken for an option, a protocol or a device.
QString local_file_url(const QString& path);

// Runs ffmpeg or ffprobe with an argument list (no shell) and returns its standard output. A tool that
// cannot start, hangs, or ends badly throws core::Error naming its first distinct error lines; its whole
// error output goes with the error to the log.
QByteArray run_tool(const QString& program, const QStringList& arguments);

}  // namespace video
