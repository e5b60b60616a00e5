#pragma once

#include <QLockFile>
#include <QString>

namespace core {

// Held for the life of the program, so that a second copy started on the same folder can tell that one is
// already running. A lock left by a copy that was killed is taken over.
class InstanceLock {
  public:
    explicit InstanceLock(const QString& path);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool acquired() const { return acquired_; }

  private:
    QLockFile file_;
    bool acquired_;
};

}  // namespace core
