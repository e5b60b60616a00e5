#include "output_names.h"

#include <QSet>

namespace video {

QStringList batch_output_paths(const QString& folder, const QStringList& titles) {
    // Windows file names ignore case, so "Clip" and "clip" are the same file there.
    QSet<QString> taken;
    QStringList paths;
    for (const QString& title : titles) {
        QString name = title;
        for (int copy = 2; taken.contains(name.toLower()); ++copy)
            name = title + QStringLiteral("_") + QString::number(copy);
        taken.insert(name.toLower());
        paths << folder + QLatin1Char('/') + name + QStringLiteral(".mp4");
    }
    return paths;
}

}  // namespace video
