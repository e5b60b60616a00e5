#pragma once

#include <QString>
#include <QtGlobal>

#include "progress_logger.h"

namespace video {

// Turns the "frame=N" lines of "ffmpeg -progress" into the frame bar "t" of a progress logger.
class FrameBar {
  public:
    FrameBar(ProgressLogger& logger, qint64 total);
    void feed(const QString& progress_line);
    // The encoder has written this many frames.
    void reached(qint64 frames);
    // The encoder ended well: the bar is full whatever the last count said.
    void finish();
    // The last count the encoder reported, which may fall short of the total or pass it.
    qint64 frames_written() const { return written_; }

  private:
    void move_to(qint64 index);

    ProgressLogger& logger_;
    qint64 total_;
    qint64 index_ = 0;
    qint64 written_ = 0;
};

}  // namespace video
