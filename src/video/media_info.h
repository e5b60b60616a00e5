#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace video {

// What ffprobe tells about one media file.
struct MediaInfo {
    double duration = 0;  // seconds
    int width = 0;
    int height = 0;
    QString fps;  // frame rate as a rational text ("30000/1001")
    double fps_value = 0;
    int video_index = -1;  // stream index of the picture, -1 without one
    int audio_index = -1;  // stream index of the first sound track, -1 without one
    int sample_rate = 0;

    bool has_video() const { return video_index >= 0; }
    bool has_audio() const { return audio_index >= 0; }
};

// Facts from the JSON of "ffprobe -show_format -show_streams".
MediaInfo parse_probe(const nlohmann::json& probe);
// Runs ffprobe on the file; a file it cannot read throws core::Error.
MediaInfo probe_media(const QString& path);
// The size of a still image (PNG, JPEG); a file that holds none throws core::Error.
MediaInfo probe_image(const QString& path);

}  // namespace video
