#include "safe_file_name.h"

#include <QStringList>

namespace gather {

namespace {

// Room for a copy number, the underscore of a downloaded video and a suffix within the common 255-byte limit.
constexpr qsizetype kMaxStemBytes = 180;

bool is_forbidden(QChar c) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c);
}

QString cut_to_bytes(const QString& text, qsizetype max_bytes) {
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is one character: never split it.
        const qsizetype width = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qsizetype size = text.mid(end, width).toUtf8().size();
        if (bytes + size > max_bytes) break;
        bytes += size;
        end += width;
    }
    return text.left(end);
}

bool is_device_name(const QString& name) {
    static const QStringList devices = [] {
        QStringList list{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                         QStringLiteral("NUL")};
        for (int i = 0; i <= 9; ++i) list << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        return list;
    }();
    // Windows takes "nul.mp4" and "NUL .txt" for the device too.
    return devices.contains(name.section(QLatin1Char('.'), 0, 0).trimmed(), Qt::CaseInsensitive);
}

}  // namespace

QString safe_file_name(const QString& stem, const QString& suffix) {
    QString name;
    name.reserve(stem.size() + suffix.size());
    for (QChar c : cut_to_bytes(stem, kMaxStemBytes)) name.append(is_forbidden(c) ? QChar(u'_') : c);
    name += suffix;
    // Windows drops trailing dots and blanks, so "a." would be "a" and ".." the folder above.
    for (qsizetype i = name.size() - 1; i >= 0 && (name.at(i) == u'.' || name.at(i) == u' '); --i)
        name[i] = u'_';
    if (name.isEmpty()) return QStringLiteral("_");
    if (is_device_name(name)) name.prepend(u'_');
    return name;
}

}  // namespace gather
