/*
 * Turns ffprobe's JSON report into a MediaInfo. Both public probes run the tool through one
 * helper, which parses its output and hands it to parse_probe; that walks the streams once and
 * takes the first fitting picture and the first sound track. Facts that ffprobe writes as text
 * pass through text_of, so an absent one ends as zero or an empty string instead of an exception.
 * The container's duration is read before the streams, because a stream's own duration is used
 * only when no positive one is known yet.
 */
#include "media_info.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/error.h"
#include "tool_run.h"

namespace video {

namespace {

// "30000/1001" gives about 29.97. Text that does not split into exactly two parts is read as a
// plain number, and "0/0" gives 0 rather than NaN, so callers can test for <= 0.
double rational_value(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2) return text.toDouble();
    const double denominator = parts[1].toDouble();
    return denominator > 0 ? parts[0].toDouble() / denominator : 0;
}

// A value of another JSON type, such as a bare number, also comes back empty, so this suits only
// fields written as text.
QString text_of(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool is_cover_art(const nlohmann::json& stream) {
    // Embedded album art is listed as a video stream; without this test a music file would seem to
    // have a picture. A stream without a disposition counts as real video.
    const auto disposition = stream.find("disposition");
    return disposition != stream.end() && disposition->value("attached_pic", 0) == 1;
}

// Degrees the picture is turned for display (phone videos), from the display matrix or the older tag.
int rotation_of(const nlohmann::json& stream) {
    // The first entry with a numeric rotation wins. Without one the tag's text is converted, and a
    // missing or unreadable tag means 0, not turned.
    for (const auto& side_data : stream.value("side_data_list", nlohmann::json::array()))
        if (side_data.contains("rotation") && side_data["rotation"].is_number())
            return side_data["rotation"].get<int>();
    return stream.contains("tags") ? text_of(stream["tags"], "rotate").toInt() : 0;
}

void read_video_stream(const nlohmann::json& stream, MediaInfo& info) {
    info.video_index = stream.value("index", 0);
    info.width = stream.value("width", 0);
    info.height = stream.value("height", 0);
    // ffmpeg turns such frames upright before any filter, so sizes are those of the turned picture.
    if (std::abs(rotation_of(stream)) % 180 == 90) std::swap(info.width, info.height);
    // The average rate is what players show; a variable or unknown one falls back to the base rate.
    info.fps = text_of(stream, "avg_frame_rate");
    if (rational_value(info.fps) <= 0) info.fps = text_of(stream, "r_frame_rate");
    info.fps_value = rational_value(info.fps);
    if (info.duration <= 0) info.duration = text_of(stream, "duration").toDouble();
}

}  // namespace

MediaInfo parse_probe(const nlohmann::json& probe) {
    MediaInfo info;
    if (probe.contains("format")) info.duration = text_of(probe["format"], "duration").toDouble();
    for (const auto& stream : probe.value("streams", nlohmann::json::array())) {
        const QString type = text_of(stream, "codec_type");
        // Skipped cover art leaves video_index at -1, so a real video stream after it is still
        // taken. Once the index is set, later video streams are ignored.
        if (type == QLatin1String("video") && !info.has_video() && !is_cover_art(stream)) {
            read_video_stream(stream, info);
        } else if (type == QLatin1String("audio") && !info.has_audio()) {
            info.audio_index = stream.value("index", 0);
            info.sample_rate = text_of(stream, "sample_rate").toInt();
        }
    }
    return info;
}

namespace {

MediaInfo probe(const QString& path, const QStringList& input_options) {
    const QByteArray output = run_tool(
        QStringLiteral("ffprobe"),
        QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                    QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams")}
            << input_options << local_file_url(path));
    // With the last argument false, bad JSON gives a discarded value instead of nlohmann's own
    // exception, so callers have only core::Error to catch.
    const nlohmann::json facts = nlohmann::json::parse(output.toStdString(), nullptr, false);
    if (facts.is_discarded()) throw core::Error("ffprobe gave no readable facts for " + path.toStdString());
    return parse_probe(facts);
}

}  // namespace

MediaInfo probe_media(const QString& path) {
    return probe(path, {});
}

// Read as the chain reads it: one picture, never a numbered sequence.
MediaInfo probe_image(const QString& path) {
    const MediaInfo info = probe(path, {QStringLiteral("-f"), QStringLiteral("image2pipe")});
    if (!info.has_video() || info.width <= 0 || info.height <= 0)
        throw core::Error("no picture in " + path.toStdString());
    return info;
}

}  // namespace video
