#include "browser_processes.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

namespace sites {

int chromedriver_children() {
    const QString own = QString::number(::getpid());
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (comm) state ppid ..."
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QString comm =
            line.mid(line.indexOf(QLatin1Char('(')) + 1, close - line.indexOf(QLatin1Char('(')) - 1);
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (comm == QStringLiteral("chromedriver") && rest.size() > 1 && rest[0] != QStringLiteral("Z") &&
            rest[1] == own)
            ++count;
    }
    return count;
}

}  // namespace sites
