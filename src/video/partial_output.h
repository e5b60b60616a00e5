#pragma once

#include <QString>

namespace video {

// A result written under a temporary name in its final folder and moved onto its final name only when
// whole: a failed run leaves nothing new behind and an earlier result of that name untouched.
class PartialOutput {
  public:
    explicit PartialOutput(const QString& final_path);
    ~PartialOutput();
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;

    const QString& path() const { return path_; }
    // Replaces the final file by the finished one; throws core::Error when it cannot.
    void commit();

  private:
    QString final_path_;
    QString path_;
    bool committed_ = false;
};

}  // namespace video
