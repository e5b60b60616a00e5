/*
 * Turns the program's argument list into checked options for one run. The constructor declares the
 * options, parses them, converts the values through the helpers above it and ends with checks on
 * the files, so an object that exists has passed them all. A bad value leaves through refuse() as
 * UsageError, which main answers with the usage text; an output that is one of the inputs leaves
 * as video::OptionError, without that text.
 */
#include "process_command.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <map>

#include "usage_error.h"
#include "video/option_checks.h"

namespace process {

namespace {

// The corners by the names the program uses and by the processing page's labels.
const std::map<QString, QString> kCorners = {
    {QStringLiteral("left_top"), QStringLiteral("left_top")},
    {QStringLiteral("right_top"), QStringLiteral("right_top")},
    {QStringLiteral("left_bottom"), QStringLiteral("left_bottom")},
    {QStringLiteral("right_bottom"), QStringLiteral("right_bottom")},
    {QStringLiteral("左上"), QStringLiteral("left_top")},
    {QStringLiteral("右上"), QStringLiteral("right_top")},
    {QStringLiteral("左下"), QStringLiteral("left_bottom")},
    {QStringLiteral("右下"), QStringLiteral("right_bottom")},
};

// Being [[noreturn]], it ends the checks it is called from, so the code after a refusal can rely
// on a valid value.
[[noreturn]] void refuse(const QString& text) {
    throw UsageError(text.toStdString());
}

// The whole text must be a number in C notation, so "1,1" and "fast" are refused; both ends of the
// range are allowed. The typed text goes in by the last arg(), so a %1 inside it is not taken for
// a placeholder.
double number(const QCommandLineParser& parser, const QString& name, video::OptionRange range) {
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    // NaN fails both comparisons.
    if (!ok || !(value >= range.lowest && value <= range.highest))
        refuse(QStringLiteral("--%1 wants a number from %2 to %3, not \"%4\"")
                   .arg(name)
                   .arg(range.lowest)
                   .arg(range.highest)
                   .arg(parser.value(name)));
    return value;
}

// Whole numbers only: toInt() fails on "1.5", on an empty text and on a value beyond int, and each
// of these is refused.
int seconds(const QCommandLineParser& parser, const QString& name) {
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < video::kCutSecondsRange.lowest || value > video::kCutSecondsRange.highest)
        refuse(QStringLiteral("--%1 wants whole seconds from %2 to %3, not \"%4\"")
                   .arg(name)
                   .arg(video::kCutSecondsRange.lowest)
                   .arg(video::kCutSecondsRange.highest)
                   .arg(parser.value(name)));
    return value;
}

// Spaces around the parts are allowed: "10, 20, 300, 400" gives x 10, y 20, width 300 and height
// 400. Three or five parts are refused.
video::CropRect crop_rect(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    int values[4] = {};
    bool ok = parts.size() == 4;
    // With a wrong number of parts ok is already false, so the list is not indexed; the first part
    // that is no integer stops the loop before a later one could set ok again.
    for (int i = 0; ok && i < 4; ++i) values[i] = parts[i].trimmed().toInt(&ok);
    // Written as a subtraction because at + size could overflow int on huge input; size > 0 is
    // tested first, which keeps the subtraction in range.
    const auto fits = [&values](int at, int size) {
        return at >= 0 && size > 0 && at <= video::kLargestPixel - size;
    };
    if (!ok || !fits(values[0], values[2]) || !fits(values[1], values[3]))
        refuse(QStringLiteral("--crop wants X,Y,W,H in pixels up to %1, not \"%2\"")
                   .arg(video::kLargestPixel)
                   .arg(text));
    return {values[0], values[1], values[2], values[3]};
}

}  // namespace

// Option names and ranges are plain text here, so a change to the parser's lists or to the limits
// in video:: must be repeated by hand. Only the default engine is filled in.
QString ProcessCommand::usage() {
    return QStringLiteral(
               "usage: zadeviv-process SRC OUT [options]\n"
               "  --crop X,Y,W,H       keep this region of the source (pixels)\n"
               "  --remove-start S     cut S whole seconds (0-999) from the head\n"
               "  --remove-end S       cut S whole seconds (0-999) from the tail\n"
               "  --mirror             flip left-right\n"
               "  --watermark IMAGE    lay a PNG or JPEG image over the video\n"
               "  --wm-pos CORNER      left_top (default), right_top, left_bottom, right_bottom, or 左上 "
               "右上 左下 "
               "右下\n"
               "  --brightness F       multiply every colour component by F, 0.8-1.2 (default 1.0)\n"
               "  --speed F            play F times faster, 0.8-1.2 (default 1.0)\n"
               "  --grey               black and white\n"
               "  --music FILE         mix this music under the video's own sound\n"
               "  --music-volume F     the music's share of the mix, 0-1 (default 0.3)\n"
               "  --intro FILE         put this MP4 before the video\n"
               "  --outro FILE         put this MP4 after the video\n"
               "  --engine NAME        graph (one ffmpeg run) or inprocess (our own steps on libav); default "
               "%1\n"
               "  --print-command      show the ffmpeg command of the graph instead of running it\n"
               "Exit status 0 only when OUT is a complete copy.\n")
        .arg(video::kDefaultChainEngine == video::ChainEngine::graph ? QStringLiteral("graph")
                                                                     : QStringLiteral("inprocess"));
}

ProcessCommand::ProcessCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    // Reads -crop like --crop; otherwise a single dash would start a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The value name is what makes an option take a value; without it the word after the option
    // would count as a path.
    const auto valued = [&parser](const char* name) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("value")));
    };
    for (const char* name : {"crop", "remove-start", "remove-end", "watermark", "wm-pos", "brightness",
                             "speed", "music", "music-volume", "intro", "outro", "engine"})
        valued(name);
    for (const char* name : {"mirror", "grey", "print-command"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    // parse() only reports an error, where process() would print it and exit by itself, past
    // main's choice of exit status.
    if (!parser.parse(arguments)) refuse(parser.errorText());
    const QStringList paths = parser.positionalArguments();
    if (paths.size() != 2) refuse(QStringLiteral("give the source and the output file"));
    source_ = paths[0];
    output_ = paths[1];

    // The isSet() guards matter: an option not given reads as an empty text, which crop_rect(),
    // seconds() and number() refuse.
    if (parser.isSet("crop")) options_.crop_rect = crop_rect(parser.value("crop"));
    if (parser.isSet("remove-start")) options_.remove_start = seconds(parser, "remove-start");
    if (parser.isSet("remove-end")) options_.remove_end = seconds(parser, "remove-end");
    options_.mirrorx = parser.isSet("mirror");
    options_.watermark_filepath = parser.value("watermark");
    if (parser.isSet("wm-pos")) {
        // The match is exact, and both spellings end in one stored name: 右上 and right_top both
        // give right_top.
        const auto corner = kCorners.find(parser.value("wm-pos"));
        if (corner == kCorners.end())
            refuse(QStringLiteral("--wm-pos wants a corner, not \"%1\"").arg(parser.value("wm-pos")));
        options_.watermark_position = corner->second;
    }
    if (parser.isSet("brightness")) options_.light = number(parser, "brightness", video::kLightRange);
    if (parser.isSet("speed")) options_.speed = number(parser, "speed", video::kSpeedRange);
    options_.black = parser.isSet("grey");
    music_file_ = parser.value("music");
    if (parser.isSet("music-volume"))
        options_.music_volume = number(parser, "music-volume", video::kMusicVolumeRange);
    options_.header_filepath = parser.value("intro");
    options_.tailer_filepath = parser.value("outro");
    print_command_ = parser.isSet("print-command");
    if (parser.isSet("engine")) {
        const auto engine = video::chain_engine_named(parser.value("engine"));
        if (!engine)
            refuse(
                QStringLiteral("--engine wants graph or inprocess, not \"%1\"").arg(parser.value("engine")));
        engine_ = *engine;
    }
    // The chain skips a missing watermark, intro or outro; asked for by name, one is a typing slip.
    for (const char* name : {"watermark", "music", "intro", "outro"})
        if (parser.isSet(name) && !QFileInfo(parser.value(name)).isFile())
            refuse(QStringLiteral("--%1: no file \"%2\"").arg(QString::fromLatin1(name), parser.value(name)));
    // This comes last because the inputs are gathered from the fields filled above.
    video::check_output(output_, video::chain_inputs(source_, options_, music_file_));
}

}  // namespace process
