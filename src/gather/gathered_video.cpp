#include "gathered_video.h"

namespace gather {

QString source_mark(const QString& source) {
    if (source == kSourceToutiao) return QStringLiteral("T");
    if (source == kSourceDayu) return QStringLiteral("D");
    if (source == kSourceHaokan) return QStringLiteral("H");
    return {};
}

}  // namespace gather
