#include "instance_lock.h"

namespace core {

InstanceLock::InstanceLock(const QString& path) : file_(path) {
    // A copy may run for weeks: only a dead owner makes the lock stale, never its age.
    file_.setStaleLockTime(0);
    acquired_ = file_.tryLock(0);
}

}  // namespace core
