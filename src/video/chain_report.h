#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

#include "frame_bar.h"

namespace video {

// What the chain child tells its parent on standard output, a line at a time: "frame=N" after each frame it
// encoded (the line FrameBar reads from ffmpeg's progress) and, when it fails, one line carrying its error.
// Decoder complaints go to its standard error, where ffmpeg's would be.
class ChainReport {
  public:
    // The child's lines, each ending in a line feed.
    static QByteArray frames_line(qint64 frames);
    static QByteArray failure_line(const std::exception& error);

    // The parent's side: progress reaches the bar, a failure is kept.
    explicit ChainReport(FrameBar& bar) : bar_(bar) {}
    void feed(const QString& line);
    // Throws the error the child failed with, as it was (an OptionError stays one), its stack and where it
    // arose for the log; returns when the child told of none.
    void rethrow_failure() const;

  private:
    struct Failure {
        bool option = false;
        std::string message;
        std::string detail;
    };
    FrameBar& bar_;
    std::optional<Failure> failure_;
};

}  // namespace video
