/*
 * Keeps the claimed paths of the whole process in one set behind a mutex: the constructor waits
 * until its path is absent and inserts it, and the destructor erases it and wakes the waiters.
 */
#include "target_claim.h"

#include <QDir>
#include <QFileInfo>
#include <condition_variable>
#include <mutex>
#include <set>

#include "core/console.h"

namespace gather {

namespace {

std::mutex claims_lock;
std::condition_variable claims_changed;
std::set<QString> claimed;

}  // namespace

// The key is absolute and cleaned, so "a/../b.mp4" and "b.mp4" claim the same entry.
TargetClaim::TargetClaim(const QString& path) : key_(QDir::cleanPath(QFileInfo(path).absoluteFilePath())) {
    std::unique_lock guard(claims_lock);
    if (claimed.contains(key_)) {
        print_console(QStringLiteral("等待同一文件的下载结束：") + QFileInfo(key_).fileName());
        claims_changed.wait(guard, [this] { return !claimed.contains(key_); });
    }
    claimed.insert(key_);
}

TargetClaim::~TargetClaim() {
    {
        std::lock_guard guard(claims_lock);
        claimed.erase(key_);
    }
    // Waiters may want different paths, so waking just one could pick a waiter whose path is still
    // held.
    claims_changed.notify_all();
}

}  // namespace gather
