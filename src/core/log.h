#pragma once

#include <QString>
#include <exception>

namespace logger {

// Sets the stream output to the given file descriptor and the daily file to static/log/error.
// Throws core::Error when the log folder cannot be made.
void setup(const QString& log_dir, int stream_fd);

void debug(const QString& message);
void info(const QString& message);
void warning(const QString& message);
void error(const QString& message);

// A caught error with its stack, at warning level.
void warning_exception(const std::exception& error, const QString& context = {});

}  // namespace logger
