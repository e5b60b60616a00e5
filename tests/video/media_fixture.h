#pragma once

// Small media made with ffmpeg's lavfi sources, and readers that decode results back to pixels and samples.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <vector>

#include "video/media_info.h"
#include "video/progress_logger.h"
#include "video/tool_run.h"

namespace video_test {

inline QByteArray ffmpeg(QStringList arguments) {
    arguments.prepend(QStringLiteral("-y"));
    arguments.prepend(QStringLiteral("error"));
    arguments.prepend(QStringLiteral("-loglevel"));
    arguments.prepend(QStringLiteral("-nostdin"));
    return video::run_tool(QStringLiteral("ffmpeg"), arguments);
}

// An H.264 clip of `seconds` from a lavfi picture source and, when given, a lavfi sound source.
inline QString make_clip(const QString& path, const QString& picture, double seconds,
                         const QString& sound = {}) {
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), picture};
    if (!sound.isEmpty())
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << sound;
    arguments << QStringLiteral("-t") << QString::number(seconds) << QStringLiteral("-c:v")
              << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (!sound.isEmpty()) arguments << QStringLiteral("-c:a") << QStringLiteral("aac");
    ffmpeg(arguments << path);
    return path;
}

// One picture from a lavfi picture source, in the format the path's extension names.
inline QString make_picture(const QString& path, const QString& picture) {
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), picture,
            QStringLiteral("-frames:v"), QStringLiteral("1"), path});
    return path;
}

// An MP3 of `seconds` from a lavfi sound source.
inline QString make_music(const QString& path, const QString& sound, double seconds) {
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sound, QStringLiteral("-t"),
            QString::number(seconds), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), path});
    return path;
}

// A sine of the given amplitude (0..1) as a lavfi sound source.
inline QString tone(int hertz, double amplitude) {
    return QStringLiteral("aevalsrc=%1*sin(2*PI*%2*t):s=44100:c=stereo").arg(amplitude).arg(hertz);
}

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Frame {
    int width = 0;
    int height = 0;
    QByteArray rgb;

    Rgb at(int x, int y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.constData()) + (y * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

// The decoded frame shown at `seconds`, as rgb24.
inline Frame frame_at(const QString& path, double seconds) {
    const video::MediaInfo info = video::probe_media(path);
    Frame frame{info.width, info.height, {}};
    frame.rgb = ffmpeg({QStringLiteral("-ss"), QString::number(seconds), QStringLiteral("-i"), path,
                        QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                        QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                        QStringLiteral("pipe:1")});
    return frame;
}

constexpr int kSampleRate = 8000;

// The left channel of the first sound track as floats at kSampleRate.
inline std::vector<float> samples_of(const QString& path) {
    const QByteArray raw = ffmpeg(
        {QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-af"),
         QStringLiteral("pan=mono|c0=c0"), QStringLiteral("-ar"), QString::number(kSampleRate),
         QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("pipe:1")});
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

// Root mean square of the samples between two times.
inline double rms(const std::vector<float>& samples, double from, double to) {
    const size_t first = size_t(from * kSampleRate);
    const size_t last = std::min(samples.size(), size_t(to * kSampleRate));
    double sum = 0;
    for (size_t i = first; i < last; ++i) sum += double(samples[i]) * samples[i];
    return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

// Keeps every progress call.
class RecordingLogger : public video::ProgressLogger {
  public:
    struct Call {
        QString bar;
        QString attr;
        double value;
    };
    void bars_callback(const QString& bar, const QString& attr, double value, double) override {
        calls.push_back({bar, attr, value});
    }
    std::vector<Call> calls;
};

}  // namespace video_test
