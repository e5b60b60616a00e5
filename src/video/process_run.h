#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace video {

// A local path as ffmpeg must read it: never taken for an option, a protocol or a device.
QString local_file_url(const QString& path);

// Runs a program with an argument list (no shell) and returns its standard output.
// A start failure or a non-zero exit throws core::Error with the end of its standard error.
QByteArray run_program(const QString& program, const QStringList& arguments);

// Same, handing each line of standard output to on_line as it arrives.
void run_program_lines(const QString& program, const QStringList& arguments,
                       const std::function<void(const QString&)>& on_line);

}  // namespace video
