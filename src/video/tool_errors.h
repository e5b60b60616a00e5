#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "core/error.h"

namespace video {

// The error output of ffmpeg or ffprobe: kept whole for the log, boiled down for the console, where one
// decoder complaint repeated a hundred times is one line with its count.
class ToolErrors {
  public:
    void add(const QString& line);
    // Every line added from now on is also handed on as it comes (the chain child writes them out).
    void echo_to(std::function<void(const QString&)> echo) { echo_ = std::move(echo); }
    bool empty() const { return kept_.isEmpty(); }
    // Every line as it came (the first few thousand), for the log.
    QString all() const;
    // The first distinct lines joined by "; ", a repeated one followed by "(N times)".
    QString summary(int lines = 3) const;
    // The error to throw when the tool ended with `outcome` ("exit code 1"): one readable line, every
    // kept line for the log.
    // Inputs (by ffmpeg's input number) with packets that could not be decoded, and how many.
    const std::map<int, int>& undecodable() const { return undecodable_; }
    core::Error failure(const QString& program, const QString& outcome,
                        std::source_location where = std::source_location::current()) const;

  private:
    struct Distinct {
        QString line;
        QString key;
        int count = 0;
    };
    std::function<void(const QString&)> echo_;
    QStringList kept_;
    std::vector<Distinct> distinct_;
    std::map<int, int> undecodable_;
};

}  // namespace video
