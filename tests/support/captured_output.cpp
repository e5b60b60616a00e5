/*
 * Swaps file descriptor 1 for a temporary file and puts the saved descriptor back on destruction,
 * which also catches output that bypasses stdio.
 */
#include "captured_output.h"

#include <unistd.h>

#include <QRegularExpression>
#include <cstdio>

namespace test_support {

CapturedOutput::CapturedOutput() {
    file_.open();
    // Text buffered earlier must leave for the old output before the switch, or it would end up in
    // the capture.
    std::fflush(stdout);
    saved_fd_ = ::dup(STDOUT_FILENO);
    ::dup2(file_.handle(), STDOUT_FILENO);
}

CapturedOutput::~CapturedOutput() {
    std::fflush(stdout);
    ::dup2(saved_fd_, STDOUT_FILENO);
    ::close(saved_fd_);
}

QString CapturedOutput::text() const {
    std::fflush(stdout);
    // A separate handle leaves the write position of the capture alone.
    QFile reader(file_.fileName());
    reader.open(QIODevice::ReadOnly);
    return QString::fromUtf8(reader.readAll());
}

QStringList CapturedOutput::lines() const {
    return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList CapturedOutput::messages() const {
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} "));
    QStringList result;
    for (QString line : lines()) result << line.remove(stamp);
    return result;
}

}  // namespace test_support
