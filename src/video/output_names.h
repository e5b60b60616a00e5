#pragma once

#include <QString>
#include <QStringList>

namespace video {

// Output files of one batch, one per title in order: the folder, the title and ".mp4". A title met again
// in the same batch gets "_2", "_3", ... so no job of the batch overwrites another's result.
QStringList batch_output_paths(const QString& folder, const QStringList& titles);

}  // namespace video
