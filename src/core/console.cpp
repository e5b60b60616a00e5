#include "console.h"

#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <cstdio>

// One write call per line keeps lines of different threads apart (pipe writes up to PIPE_BUF are atomic).
void write_console(const QByteArray& bytes) {
    std::fflush(stdout);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(STDOUT_FILENO, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        left -= written;
    }
}

void print_console(const QString& message) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    write_console((stamp + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8());
}

void print_bare(const QString& text) {
    write_console((text + QLatin1Char('\n')).toUtf8());
}
