#pragma once

#include <QSize>
#include <QString>

namespace video {

// Saves one still frame of the video as a JPEG for the region picker and returns the video's size.
// The frame is the one at `seconds`; a shorter video gives its middle frame. Throws core::Error.
QSize save_frame(const QString& video_path, const QString& jpeg_path, double seconds = 5.0);

}  // namespace video
