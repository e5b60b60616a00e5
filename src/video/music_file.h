#pragma once

#include <QString>
#include <QtGlobal>

namespace video {

// The local file of a catalogue music: the music folder read afresh from the settings, the id and ".mp3".
QString music_file_path(qint64 music_id);

// Makes sure the file is there and holds sound, fetching the record's address when it does not. Jobs asking
// for the same music at the same time fetch it once, and nobody sees a half-written file: it is fetched under
// a temporary name and renamed when whole. A missing record or a failed fetch throws core::Error.
void ensure_music_file(qint64 music_id, const QString& path);

}  // namespace video
