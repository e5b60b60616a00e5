#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace gather_tests {

// Runs a program to its end; its standard output, or an empty text when it failed.
inline QString run_tool(const QString& program, const QStringList& arguments, int* exit_code = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (exit_code) *exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A 25 fps 160x120 test picture with a tone, cut by ffmpeg's HLS muxer into one-second segments
// seg0.ts, seg1.ts, ... under folder/index.m3u8; extra arguments go before the output.
inline bool make_hls(const QString& folder, int seconds, const QStringList& extra = {}) {
    int code = 0;
    QStringList arguments{QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-y"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(seconds),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                          QStringLiteral("-c:v"),
                          QStringLiteral("libx264"),
                          QStringLiteral("-preset"),
                          QStringLiteral("ultrafast"),
                          QStringLiteral("-g"),
                          QStringLiteral("25"),
                          QStringLiteral("-c:a"),
                          QStringLiteral("aac"),
                          QStringLiteral("-f"),
                          QStringLiteral("hls"),
                          QStringLiteral("-hls_time"),
                          QStringLiteral("1"),
                          QStringLiteral("-hls_playlist_type"),
                          QStringLiteral("vod")};
    arguments << extra;
    if (!extra.contains(QStringLiteral("-hls_segment_filename")))
        arguments << QStringLiteral("-hls_segment_filename") << folder + QStringLiteral("/seg%d.ts");
    arguments << folder + QStringLiteral("/index.m3u8");
    run_tool(QStringLiteral("ffmpeg"), arguments, &code);
    return code == 0;
}

// Container duration in seconds as ffprobe reads it, 0 when it cannot read the file.
inline double probe_duration(const QString& path) {
    return run_tool(
               QStringLiteral("ffprobe"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
        .trimmed()
        .toDouble();
}

// ffprobe's container name ("mpegts", "mov,mp4,m4a,3gp,3g2,mj2").
inline QString probe_format(const QString& path) {
    return run_tool(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("format=format_name"), QStringLiteral("-of"),
                     QStringLiteral("default=nw=1:nk=1"), path})
        .trimmed();
}

// MD5 of every decoded video frame, one line each.
inline QStringList frame_hashes(const QString& path) {
    const QString text = run_tool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
         QStringLiteral("0:v"), QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    QStringList hashes;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1Char('#'))) hashes << line.section(QLatin1Char(','), -1).trimmed();
    return hashes;
}

}  // namespace gather_tests
