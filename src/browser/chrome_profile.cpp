/*
 * Makes a uniquely named folder for each constructed object and deletes it with its owner. An
 * empty path_ marks an object that owns nothing, as after a move. The process id in the folder
 * name lets remove_stale_profiles tell a dead run's folders from a live one's.
 */
#include "chrome_profile.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>

#include "core/os.h"
#include "webdriver_error.h"

namespace browser {

namespace {

const QString kPrefix = QStringLiteral("zadeviv-chrome-");

// Signal 0 only tests whether the pid exists. A failure with EPERM means a live process of another
// user, so only ESRCH counts as gone.
bool process_gone(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

ChromeProfile::ChromeProfile() {
    // mkdtemp overwrites the six X in this buffer with the name it chose.
    QByteArray pattern =
        QFile::encodeName(folder() + QLatin1Char('/') + name_prefix(::getpid()) + QStringLiteral("XXXXXX"));
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(pattern.data()))
        throw WebDriverError("cannot make a browser profile folder in " + folder().toStdString());
    path_ = QFile::decodeName(pattern);
}

ChromeProfile::~ChromeProfile() {
    if (!path_.isEmpty()) QDir(path_).removeRecursively();
}

ChromeProfile::ChromeProfile(ChromeProfile&& other) noexcept : path_(std::exchange(other.path_, QString())) {}

ChromeProfile& ChromeProfile::operator=(ChromeProfile&& other) noexcept {
    // Without this check a self-move would delete the folder still in use.
    if (this != &other) {
        if (!path_.isEmpty()) QDir(path_).removeRecursively();
        path_ = std::exchange(other.path_, QString());
    }
    return *this;
}

QString ChromeProfile::folder() {
    return os::memory_folder();
}

QString ChromeProfile::name_prefix(qint64 pid) {
    return kPrefix + QString::number(pid) + QLatin1Char('-');
}

int ChromeProfile::remove_stale_profiles() {
    int removed = 0;
    QStringList folders{folder()};
    if (!folders.contains(QDir::tempPath())) folders << QDir::tempPath();
    for (const QString& path : folders) {
        const QDir place(path);
        for (const QString& name :
             place.entryList({kPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks)) {
            bool is_number = false;
            // A name going on with 4711-Ab3xYz after the prefix gives pid 4711.
            const qint64 pid =
                name.mid(kPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&is_number);
            // kill() takes zero and negative numbers as process groups, so they are ruled out
            // before the test.
            if (is_number && pid > 0 && process_gone(pid) && QDir(place.filePath(name)).removeRecursively())
                ++removed;
        }
    }
    return removed;
}

}  // namespace browser
