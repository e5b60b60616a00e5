#pragma once

#include <QString>

namespace gather {

// Holds a target file for one download, across every pool of the program: a second download of the same
// file waits until the first has let it go, then finds the file there.
class TargetClaim {
  public:
    // Blocks while another download holds the path; says so on the console once when it has to wait.
    explicit TargetClaim(const QString& path);
    ~TargetClaim();
    TargetClaim(const TargetClaim&) = delete;
    TargetClaim& operator=(const TargetClaim&) = delete;

  private:
    QString key_;
};

}  // namespace gather
