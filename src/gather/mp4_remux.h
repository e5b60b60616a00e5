#pragma once

#include <QString>

namespace gather {

// Copies the streams of a joined HLS stream into an MP4 file with its index at the front (ffmpeg, no
// re-encoding). Throws core::Error naming ffmpeg's complaint when it fails; the target is then not written.
void remux_to_mp4(const QString& source, const QString& target);

}  // namespace gather
