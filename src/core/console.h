#pragma once

#include <QByteArray>
#include <QString>

// Outside text (a title, a file name, a server's message) made safe for one line: control characters, line
// and paragraph separators and direction overrides become U+FFFD, so it can neither start a line nor steer
// a terminal. With keep_line_breaks, "\n" and "\t" stay (multi-line log records).
QString without_controls(const QString& text, bool keep_line_breaks = false);

// Operator-facing line: "YYYY-mm-dd HH:MM:SS message", written to standard output in one write; the message
// is passed through without_controls.
void print_console(const QString& message);
// A line without time stamp, written and cleaned the same way.
void print_bare(const QString& text);
// The bytes to standard output in one write, so that what other threads write never lands inside them.
void write_console(const QByteArray& bytes);
