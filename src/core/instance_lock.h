#pragma once

#include <QLockFile>
#include <QString>

namespace core {

// Held for the life of the program, so that a second copy started on the same folder can tell that one is
// already running. A lock left by a copy that was killed is taken over.
class InstanceLock {
  public:
    // Throws core::Error when the lock file cannot be made at all.
    explicit InstanceLock(const QString& path);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another running copy holds the lock.
    bool acquired() const { return acquired_; }

  private:
    QLockFile file_;
    bool acquired_;
};

}  // namespace core
