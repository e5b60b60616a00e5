/*
 * Prints cleaned lines to standard output through direct write calls instead of stdio's buffer.
 */
#include "console.h"

#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <cstdio>

// One write call per line keeps lines of different threads apart (pipe writes up to PIPE_BUF are atomic).
void write_console(const QByteArray& bytes) {
    // Text still waiting in stdio's buffer must go first, or it would appear after these bytes.
    std::fflush(stdout);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(STDOUT_FILENO, data, static_cast<size_t>(left));
        if (written < 0) {
            // A signal interrupted the call before anything was written, so it is repeated; other
            // errors drop the rest.
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        left -= written;
    }
}

namespace {

// Separators, embeddings, overrides and isolates lie outside the Other_Control category, so they
// need this test of their own.
bool breaks_lines_or_direction(char16_t unit) {
    return unit == 0x2028 || unit == 0x2029 || (unit >= 0x202A && unit <= 0x202E) ||
           (unit >= 0x2066 && unit <= 0x2069);
}

}  // namespace

QString without_controls(const QString& text, bool keep_line_breaks) {
    QString clean = text;
    for (QChar& c : clean) {
        if (keep_line_breaks && (c == QLatin1Char('\n') || c == QLatin1Char('\t'))) continue;
        if (c.category() == QChar::Other_Control || breaks_lines_or_direction(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return clean;
}

void print_console(const QString& message) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The final newline is added after cleaning, which would otherwise replace it.
    write_console((stamp + QLatin1Char(' ') + without_controls(message) + QLatin1Char('\n')).toUtf8());
}

void print_bare(const QString& text) {
    write_console((without_controls(text) + QLatin1Char('\n')).toUtf8());
}
