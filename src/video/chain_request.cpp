/*
 * Writes a chain request as one JSON object and reads it back through paired helpers: what a
 * *_json function builds, its *_from partner takes apart, so a key or array order changed on one
 * side must change on the other. Fields are looked up with at(), and parse_chain_request turns the
 * library's exceptions for a missing key or wrong type into core::Error. Parsing tests only the
 * form of the text. Option ranges and the output path are left to check_chain_request, which
 * parsing does not call, so a request from elsewhere needs it before use.
 */
#include "chain_request.h"

#include "chain_plan.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "option_checks.h"

namespace video {

namespace {

using nlohmann::json;

// toStdString gives UTF-8, which dump() insists on: it throws for a string in another encoding.
json utf8(const QString& value) {
    return value.toStdString();
}

QString text_at(const json& object, const char* key) {
    return QString::fromStdString(object.at(key).get<std::string>());
}

// fps travels as text because the filter graph puts it unchanged into its fps filter and the -r
// argument; fps_value is the number for arithmetic.
json media_json(const MediaInfo& info) {
    return {{"duration", info.duration},       {"width", info.width},
            {"height", info.height},           {"fps", utf8(info.fps)},
            {"fps_value", info.fps_value},     {"video_index", info.video_index},
            {"audio_index", info.audio_index}, {"sample_rate", info.sample_rate}};
}

// No field falls back to its default: at() throws for an absent key, where operator[] on a const
// object would be undefined. A NaN or infinite double also fails here, since dump() writes it as
// null.
MediaInfo media_from(const json& object) {
    MediaInfo info;
    info.duration = object.at("duration").get<double>();
    info.width = object.at("width").get<int>();
    info.height = object.at("height").get<int>();
    info.fps = text_at(object, "fps");
    info.fps_value = object.at("fps_value").get<double>();
    info.video_index = object.at("video_index").get<int>();
    info.audio_index = object.at("audio_index").get<int>();
    info.sample_rate = object.at("sample_rate").get<int>();
    return info;
}

json clip_json(const std::optional<ClipInput>& clip) {
    if (!clip) return nullptr;
    return {{"path", utf8(clip->path)}, {"info", media_json(clip->info)}};
}

// An absent clip is an explicit null. Leaving the key out is an error, thrown by the caller's at()
// before this runs.
std::optional<ClipInput> clip_from(const json& object) {
    if (object.is_null()) return std::nullopt;
    return ClipInput{text_at(object, "path"), media_from(object.at("info"))};
}

json options_json(const VideoOptions& options) {
    // Null means no crop, which a rectangle of zeros could not say. Otherwise the order is x, y,
    // width, height: a 300 x 200 area at (10, 20) becomes [10,20,300,200].
    json crop = nullptr;
    if (options.crop_rect)
        crop = {options.crop_rect->x, options.crop_rect->y, options.crop_rect->width,
                options.crop_rect->height};
    return {{"crop", crop},
            {"remove_start", options.remove_start},
            {"remove_end", options.remove_end},
            {"mirror", options.mirrorx},
            {"watermark", utf8(options.watermark_filepath)},
            {"watermark_position", utf8(options.watermark_position)},
            {"light", options.light},
            {"speed", options.speed},
            {"black", options.black},
            {"header", utf8(options.header_filepath)},
            {"tailer", utf8(options.tailer_filepath)},
            {"music_id", options.music_id ? json(*options.music_id) : json(nullptr)},
            {"music_volume", options.music_volume}};
}

VideoOptions options_from(const json& object) {
    VideoOptions options;
    // The array is read by position in the order options_json wrote it. Fewer than four elements
    // throw; extra ones are ignored.
    if (const json& crop = object.at("crop"); !crop.is_null())
        options.crop_rect = CropRect{crop.at(0).get<int>(), crop.at(1).get<int>(), crop.at(2).get<int>(),
                                     crop.at(3).get<int>()};
    options.remove_start = object.at("remove_start").get<int>();
    options.remove_end = object.at("remove_end").get<int>();
    options.mirrorx = object.at("mirror").get<bool>();
    options.watermark_filepath = text_at(object, "watermark");
    options.watermark_position = text_at(object, "watermark_position");
    options.light = object.at("light").get<double>();
    options.speed = object.at("speed").get<double>();
    options.black = object.at("black").get<bool>();
    options.header_filepath = text_at(object, "header");
    options.tailer_filepath = text_at(object, "tailer");
    if (const json& music = object.at("music_id"); !music.is_null()) options.music_id = music.get<qint64>();
    options.music_volume = object.at("music_volume").get<double>();
    return options;
}

json inputs_json(const ChainInputs& inputs) {
    // The source is not optional; it is wrapped in an optional only to share clip_json, so it is
    // written as an object and never as null.
    return {{"source", clip_json(inputs.source)},
            {"options", options_json(inputs.options)},
            {"watermark_path", utf8(inputs.watermark_path)},
            {"watermark_size", {inputs.watermark_size.width(), inputs.watermark_size.height()}},
            {"watermark_pos", {utf8(inputs.watermark_pos.first), utf8(inputs.watermark_pos.second)}},
            {"bgm_path", utf8(inputs.bgm_path)},
            {"header", clip_json(inputs.header)},
            {"tailer", clip_json(inputs.tailer)}};
}

ChainInputs inputs_from(const json& object) {
    ChainInputs inputs;
    inputs.source = *clip_from(object.at("source"));
    inputs.options = options_from(object.at("options"));
    inputs.watermark_path = text_at(object, "watermark_path");
    // Two-element arrays, matching inputs_json: width then height here, and the first then the
    // second position text below.
    const json& size = object.at("watermark_size");
    inputs.watermark_size = QSize(size.at(0).get<int>(), size.at(1).get<int>());
    const json& corner = object.at("watermark_pos");
    inputs.watermark_pos = {QString::fromStdString(corner.at(0).get<std::string>()),
                            QString::fromStdString(corner.at(1).get<std::string>())};
    inputs.bgm_path = text_at(object, "bgm_path");
    inputs.header = clip_from(object.at("header"));
    inputs.tailer = clip_from(object.at("tailer"));
    return inputs;
}

}  // namespace

QByteArray chain_request_json(const ChainRequest& request) {
    const json whole = {{"inputs", inputs_json(request.inputs)},
                        {"output", utf8(request.output)},
                        {"stall_limit_ms", request.stall_limit.count()},
                        {"encoder_threads", request.encoder_threads}};
    return QByteArray::fromStdString(whole.dump());
}

ChainRequest parse_chain_request(const QByteArray& json_text) {
    // The try block covers the conversions as well as the parsing, so broken JSON and valid JSON
    // of the wrong shape end in the same error type.
    try {
        const json whole = json::parse(json_text.toStdString());
        // The number is a bare count of milliseconds, as count() wrote it: a limit of 30 seconds
        // travels as 30000.
        return ChainRequest{inputs_from(whole.at("inputs")), text_at(whole, "output"),
                            std::chrono::milliseconds(whole.at("stall_limit_ms").get<qint64>()),
                            whole.at("encoder_threads").get<int>()};
    } catch (const json::exception& error) {
        throw core::Error(std::string("not a chain request: ") + error.what());
    }
}

void check_chain_request(const ChainRequest& request) {
    const ChainInputs& inputs = request.inputs;
    // Options come first, so that planning works on values already found in range. Planning can
    // still throw core::Error, for example when the cut leaves no video.
    check_options(inputs.options);
    QStringList read = plan_chain(inputs).file_paths();
    // A parsed request names some files twice, as an option such as header_filepath and as a
    // resolved clip path, and the two can differ. Both are gathered so that the output is compared
    // with either one.
    read << chain_inputs(inputs.source.path, inputs.options, inputs.bgm_path);
    for (const std::optional<ClipInput>& clip : {inputs.header, inputs.tailer})
        if (clip) read << clip->path;
    if (!inputs.watermark_path.isEmpty()) read << inputs.watermark_path;
    check_output(request.output, read);
}

}  // namespace video
