#pragma once

#include <QByteArray>
#include <QString>

// Operator-facing line: "YYYY-mm-dd HH:MM:SS message", written to standard output in one write.
void print_console(const QString& message);
// A line without time stamp, written the same way.
void print_bare(const QString& text);
// The bytes to standard output in one write, so that what other threads write never lands inside them.
void write_console(const QByteArray& bytes);
