#pragma once

#include <QString>
#include <QStringList>

#include "video_options.h"

namespace video {

// The ranges the options dialog's spin boxes allow; anything else is refused before a chain is built.
struct OptionRange {
    double lowest;
    double highest;
};
inline constexpr OptionRange kCutSecondsRange{0, 999};
inline constexpr OptionRange kLightRange{0.8, 1.2};
inline constexpr OptionRange kSpeedRange{0.8, 1.2};
inline constexpr OptionRange kMusicVolumeRange{0, 1};
// No video this program handles is wider or taller than this.
inline constexpr int kLargestPixel = 16384;

// Throws OptionError naming the first option out of its range (NaN and infinities included).
void check_options(const VideoOptions& options);

// Every file the chain reads: the source, the intro, outro, watermark and music when given.
QStringList chain_inputs(const QString& source, const VideoOptions& options, const QString& music);

// Throws OptionError when the output is one of the inputs, after links, "..", and hard links.
void check_output(const QString& output, const QStringList& inputs);

}  // namespace video
