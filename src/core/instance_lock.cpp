#include "instance_lock.h"

#include <QFile>

#include "error.h"

namespace core {

InstanceLock::InstanceLock(const QString& path) : file_(path) {
    // A copy may run for weeks: only a dead owner makes the lock stale, never its age.
    file_.setStaleLockTime(0);
    acquired_ = file_.tryLock(0);
    // QLockFile makes the file readable by everyone; it sits among the operator's own files.
    if (acquired_) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Only a lock held by a live copy means "running"; a folder we may not write to is a plain failure.
    if (!acquired_ && file_.error() != QLockFile::LockFailedError)
        throw Error("cannot create the lock file " + path.toStdString());
}

}  // namespace core
