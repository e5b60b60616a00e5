#pragma once

#include <QString>
#include <functional>

namespace gather {

// Copies the streams of a joined HLS stream, read from the descriptor as it arrives, into an MP4 file with
// its index at the front (ffmpeg, no re-encoding); the descriptor is closed once ffmpeg holds it.
// sign_of_life is polled while ffmpeg is quiet: a new value keeps it from being taken for hung, and an
// exception from it stops ffmpeg and is thrown on. Throws core::Error naming ffmpeg's complaint when it
// fails; the target is then not written.
void remux_to_mp4(int source, const QString& target, std::function<qint64()> sign_of_life);

}  // namespace gather
