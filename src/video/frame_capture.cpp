/*
 * Probes the video, chooses a time inside it, has ffmpeg write one frame there and checks that a
 * file came out. The size returned is the probed one, not read back from the JPEG.
 */
#include "frame_capture.h"

#include <QFileInfo>

#include "core/error.h"
#include "media_info.h"
#include "tool_run.h"

namespace video {

QSize save_frame(const QString& video_path, const QString& jpeg_path, double seconds) {
    const MediaInfo info = probe_media(video_path);
    if (!info.has_video()) throw core::Error("no picture in " + video_path.toStdString());
    // Without a known rate, a frame counts as 0.04 s, as at 25 fps.
    const double frame_length = info.fps_value > 0 ? 1.0 / info.fps_value : 0.04;
    // A whole frame must fit after the chosen time: at 25 fps, 5 s into a 5.02 s video would need
    // 5.04 s, so 2.51 s is used.
    const double at = seconds + frame_length <= info.duration ? seconds : info.duration / 2;
    run_tool(QStringLiteral("ffmpeg"),
             {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
              QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"),
              QString::number(at, 'f', 3), QStringLiteral("-i"), local_file_url(video_path),
              QStringLiteral("-map"), QStringLiteral("0:%1").arg(info.video_index),
              QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-q:v"), QStringLiteral("2"),
              QStringLiteral("-update"), QStringLiteral("1"), local_file_url(jpeg_path)});
    // size() is 0 for a missing file too, so this catches a run that succeeded without writing a
    // frame.
    if (QFileInfo(jpeg_path).size() <= 0)
        throw core::Error("no frame could be taken from " + video_path.toStdString());
    return {info.width, info.height};
}

}  // namespace video
