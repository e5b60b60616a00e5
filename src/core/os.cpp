/*
 * Gathers the system calls for folders, encryption under a per-user key, child processes and local
 * sockets. protect() and unprotect() get their key from protection_key(), which keeps it in one
 * locked cache and falls back to the key file, creating that file only when the caller permits it.
 * Child processes are set up as leaders of their own group, which is what lets
 * kill_process_group() reach their descendants. The folder functions test real ownership, modes
 * and file system types before they hand out a path.
 */
#include "os.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/magic.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "error.h"

namespace os {

QString executable_dir() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so one byte of the buffer is held back for it.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) throw core::Error("cannot read /proc/self/exe");
    buffer[length] = '\0';
    return QFileInfo(QString::fromLocal8Bit(buffer)).canonicalPath();
}

QString drive_part(const QString& windows_path) {
    return windows_path.section(QLatin1Char('\\'), 0, 0);
}

QString data_root(const QString& exe_dir) {
    // A user cannot write on "/", so the home folder stands in for the drive root here.
    if (exe_dir.contains(QLatin1Char('\\'))) return drive_part(exe_dir);
    return QDir::homePath();
}

QString videos_folder() {
    // Qt reads the same user-dirs.dirs that xdg-user-dir reads, and falls back to ~/Videos as it does.
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

bool folder_writable(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (::access(name.constData(), W_OK) != 0) return false;
    // For the superuser access() succeeds whatever the mode, so the bits are looked at directly:
    // 0555 has no write bit and gives false, 0755 gives true.
    return ::geteuid() != 0 || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

namespace {

constexpr char kMagic[] = "ZDP1";
// Without the terminator: sizeof(kMagic) would be 5 and shift everything behind the mark by one
// byte.
constexpr int kMagicSize = 4;

QString key_path() {
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QString base =
        config.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QString::fromLocal8Bit(config);
    return base + QStringLiteral("/zadeviv/protection.key");
}

// The key in the file, or nothing when there is no file. A file of any other length is not a key.
std::optional<QByteArray> read_key(const QString& path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    // Throws instead of returning nothing, because nothing means "no key yet" and would lead
    // protection_key() to make one.
    if (!file.open(QIODevice::ReadOnly))
        throw core::Error("cannot read the protection key file " + path.toStdString() + ": " +
                          file.errorString().toStdString());
    const QByteArray key = file.readAll();
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw core::Error("the protection key file " + path.toStdString() + " holds " +
                          std::to_string(key.size()) + " bytes instead of " +
                          std::to_string(crypto_secretbox_KEYBYTES));
    return key;
}

// A fresh key is written whole to a private temporary file and linked into place, so the key file is never
// seen half written and a key made at the same moment by another process is never replaced.
QByteArray create_key(const QString& path) {
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) throw core::Error("cannot create the folder " + folder.toStdString());
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0) throw core::Error("cannot create a protection key file in " + folder.toStdString());
    // The bytes are flushed to disk before the link gives them their final name, so after a crash
    // that name cannot stand for an unwritten key.
    const bool written =
        ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size() && ::fsync(fd) == 0;
    ::close(fd);
    // link() fails when the name exists, where rename() would replace the other process's key.
    const int linked = written ? ::link(temporary.constData(), QFile::encodeName(path).constData()) : -1;
    // Kept now because the unlink below may change errno.
    const int link_error = errno;
    ::unlink(temporary.constData());
    if (!written) throw core::Error("cannot write the protection key file " + path.toStdString());
    if (linked != 0) {
        // Another process made the key a moment ago: that key is the one.
        if (link_error == EEXIST)
            if (std::optional<QByteArray> raced = read_key(path)) return *raced;
        throw core::Error("cannot put the protection key file in place: " + path.toStdString());
    }
    return key;
}

// The path is kept with the key so that a changed XDG_CONFIG_HOME leads to a fresh read instead of
// the key of the former folder.
struct CachedKey {
    std::mutex lock;
    QString path;
    QByteArray key;
};

CachedKey& cached_key() {
    static CachedKey cache;
    return cache;
}

void init_sodium() {
    static std::once_flag once;
    // When the initialisation throws, call_once does not count it as done and the next caller
    // tries again.
    std::call_once(once, [] {
        if (sodium_init() < 0) throw core::Error("libsodium cannot be initialised");
    });
}

// The key of the current user, read again when asked to; a missing key is made only when allowed.
QByteArray protection_key(bool reload, bool create_if_missing) {
    init_sodium();
    CachedKey& cache = cached_key();
    // Held through reading and creating, so threads that ask together end up with the same key.
    std::lock_guard guard(cache.lock);
    const QString path = key_path();
    if (!reload && cache.path == path && !cache.key.isEmpty()) return cache.key;
    // A key that can no longer be read is not used from memory either.
    cache.key.clear();
    std::optional<QByteArray> key = read_key(path);
    if (!key) {
        // unprotect() comes here with creation off: a new random key could not open data sealed
        // under a lost one.
        if (!create_if_missing) throw core::Error("there is no protection key " + path.toStdString());
        key = create_key(path);
    }
    cache.path = path;
    cache.key = *key;
    return *key;
}

}  // namespace

QString protection_key_fingerprint() {
    // Reload is on, so the answer reflects the key file as it is now and the cache is renewed with
    // it.
    const QByteArray key = protection_key(true, true);
    static const QByteArray label = QByteArrayLiteral("zadeviv protection key fingerprint");
    unsigned char digest[16];
    // Hashes a fixed label with the secret as the hash key, so the same key gives the same text:
    // 16 bytes, shown as 32 hex digits.
    crypto_generichash(digest, sizeof(digest), reinterpret_cast<const unsigned char*>(label.constData()),
                       static_cast<unsigned long long>(label.size()),
                       reinterpret_cast<const unsigned char*>(key.constData()),
                       static_cast<size_t>(key.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof(digest)).toHex());
}

QByteArray protect(const QByteArray& plain) {
    const QByteArray key = protection_key(false, true);
    // Layout: 4 bytes of mark, 24 of nonce, 16 of authentication tag, then the ciphertext, which
    // is as long as the plain bytes. Ten plain bytes make 54. unprotect() relies on these offsets,
    // so both must change together.
    QByteArray out(kMagicSize + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(bytes, kMagic, kMagicSize);
    unsigned char* nonce = bytes + kMagicSize;
    // A nonce must not be used twice under one key, so each call draws a new one; equal input
    // therefore gives different output.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return out;
}

QByteArray unprotect(const QByteArray& protected_bytes) {
    const QByteArray key = protection_key(false, false);
    const qsizetype header = kMagicSize + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // The length test comes before the subtractions below, which would otherwise give a negative
    // size for short input. Exactly 44 bytes is valid and opens to an empty result.
    if (protected_bytes.size() < header || !protected_bytes.startsWith(kMagic))
        throw core::Error("data is not protected by this program");
    const auto* bytes = reinterpret_cast<const unsigned char*>(protected_bytes.constData());
    const unsigned char* nonce = bytes + kMagicSize;
    const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
    // The tag is still part of the box: 54 bytes in give a box of 26 and a plain text of 10.
    const qsizetype box_size = protected_bytes.size() - kMagicSize - crypto_secretbox_NONCEBYTES;
    QByteArray plain(box_size - crypto_secretbox_MACBYTES, '\0');
    // The tag is checked as part of opening, so a wrong key or a changed byte ends in the error
    // and no plain bytes are returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box,
                                   static_cast<unsigned long long>(box_size), nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        throw core::Error("protected data cannot be opened by this user on this machine");
    return plain;
}

QString chromedriver_file_name() {
    return QStringLiteral("chromedriver");
}

QString extractor_program() {
    return QStringLiteral("yt-dlp");
}

void lead_own_process_group(QProcess& process, int stdin_fd) {
    // The modifier runs in the child between fork and exec, so it keeps to plain system calls.
    // setpgid(0, 0) makes the child's pid its group id as well, the number kill_process_group()
    // expects.
    process.setChildProcessModifier([stdin_fd] {
        ::setpgid(0, 0);
        // QProcess has already set up the standard streams, so this replaces its input. The copy
        // on descriptor 0 survives exec, while the original, if 3 or above, is closed there by the
        // close_range below.
        if (stdin_fd >= 0) ::dup2(stdin_fd, STDIN_FILENO);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Our own files, sockets and pipes are none of the child's business.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    });
}

void kill_process_group(qint64 leader_pid) {
    // A negative pid addresses a whole group: leader 1234 becomes -1234. Zero must be kept out,
    // since kill(0, ...) would hit this program's own group.
    if (leader_pid > 0) ::kill(-pid_t(leader_pid), SIGKILL);
}

QString signal_name(int signal) {
    const char* name = ::sigabbrev_np(signal);
    return name ? QStringLiteral("SIG") + QString::fromLatin1(name) : QString::number(signal);
}

namespace {

// This user's own folder, not a link; an existing one of ours that others may enter is closed when allowed.
bool own_private_folder(const QString& path, bool may_close) {
    const QByteArray name = QFile::encodeName(path);
    struct stat facts {};
    // lstat, not stat: a link planted under the name is seen as a link and refused, even if it
    // leads to a folder of ours.
    if (::lstat(name.constData(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid())
        return false;
    // No bit for group or others may be set: 0700 passes, while 0750 leaves 050 and needs the
    // chmod.
    if ((facts.st_mode & 077) == 0) return true;
    return may_close && ::chmod(name.constData(), 0700) == 0;
}

}  // namespace

QString private_runtime_folder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder belongs to the session, so its mode is tested but not changed.
    if (!runtime.isEmpty() && own_private_folder(runtime, false)) return runtime;
    const QString own = QStringLiteral("zadeviv-") + QString::number(::geteuid());
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.cache"));
    for (const QString& folder :
         {QDir::tempPath() + QLatin1Char('/') + own, QDir::homePath() + QStringLiteral("/.cache/") + own}) {
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        // The result of mkdir is not looked at because the folder may be there from an earlier
        // run; this check decides for new and old alike.
        if (own_private_folder(folder, true)) return folder;
    }
    return {};
}

bool peer_is_this_user(qintptr socket_descriptor) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    // The kernel supplies these credentials, not the peer. If they cannot be had, the answer is
    // no.
    if (::getsockopt(static_cast<int>(socket_descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::geteuid();
}

QString memory_folder() {
    for (const QString& folder : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        struct statfs facts {};
        if (folder.isEmpty() || ::statfs(QFile::encodeName(folder).constData(), &facts) != 0) continue;
        const bool in_memory = facts.f_type == TMPFS_MAGIC || facts.f_type == RAMFS_MAGIC;
        // Creating a file in a folder takes both write and search permission.
        if (in_memory && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0) return folder;
    }
    return QDir::tempPath();
}

}  // namespace os
