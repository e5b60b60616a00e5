/*
 * Wraps the Linux calls for finding the executable, encrypting bytes under a per-user key and
 * controlling child processes. protect() and unprotect() share a key that protection_key() loads
 * or creates on first use and then holds for the life of the process. A child prepared by
 * lead_own_process_group() heads its own group, so kill_process_group() can end it together with
 * the processes it started.
 */
#include "platform.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "error.h"

namespace platform {

QString executable_dir() {
    char buffer[PATH_MAX];
    // One byte is left free because readlink does not terminate the text it stores.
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

namespace {

constexpr char kMagic[] = "ZDP1";
// Counts the letters only; the array itself is one byte longer for its terminator.
constexpr int kMagicSize = 4;

QString key_path() {
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QString base =
        config.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QString::fromLocal8Bit(config);
    return base + QStringLiteral("/zadeviv/protection.key");
}

// Tries the existing file first and makes a key only when that cannot be opened. A file of the
// wrong length is an error and is left as it is, since data may have been sealed with the key it
// once held.
QByteArray read_or_create_key() {
    const QString path = key_path();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        QByteArray key = existing.readAll();
        if (key.size() != crypto_secretbox_KEYBYTES)
            throw core::Error("protection key file is damaged: " + path.toStdString());
        return key;
    }
    QDir().mkpath(QFileInfo(path).path());
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    // Created with mode 0600 from the start so no other user ever sees the key.
    int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    // O_EXCL makes the open fail when the file already exists, so a key that another process has
    // just made is read here and not overwritten.
    if (fd < 0) {
        QFile raced(path);
        if (raced.open(QIODevice::ReadOnly)) return raced.readAll();
        throw core::Error("cannot create protection key file: " + path.toStdString());
    }
    // A short write counts as a failure, so a partly stored key is not handed out as if it had
    // been kept.
    bool complete = ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size();
    ::close(fd);
    if (!complete) throw core::Error("cannot write protection key file: " + path.toStdString());
    return key;
}

const QByteArray& protection_key() {
    static std::once_flag once;
    static QByteArray key;
    // Threads that arrive during the first load wait for it. If it throws, the next call runs it
    // again. Once loaded, the key is not written again, which is why a plain reference can be
    // returned without a lock.
    std::call_once(once, [] {
        if (sodium_init() < 0) throw core::Error("libsodium cannot be initialised");
        key = read_or_create_key();
    });
    return key;
}

}  // namespace

QByteArray protect(const QByteArray& plain) {
    const QByteArray& key = protection_key();
    // Mark, nonce, tag and ciphertext follow each other: 4 + 24 + 16 bytes before the data, so 100
    // plain bytes make 144.
    QByteArray out(kMagicSize + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(bytes, kMagic, kMagicSize);
    unsigned char* nonce = bytes + kMagicSize;
    // Drawn anew for each call, as a nonce must not repeat under the same key; it is stored in
    // clear because unprotect() needs it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return out;
}

QByteArray unprotect(const QByteArray& protected_bytes) {
    const QByteArray& key = protection_key();
    const qsizetype header = kMagicSize + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Input under 44 bytes is turned away first, which keeps the sizes computed below from going
    // negative.
    if (protected_bytes.size() < header || !protected_bytes.startsWith(kMagic))
        throw core::Error("data is not protected by this program");
    const auto* bytes = reinterpret_cast<const unsigned char*>(protected_bytes.constData());
    const unsigned char* nonce = bytes + kMagicSize;
    const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
    const qsizetype box_size = protected_bytes.size() - kMagicSize - crypto_secretbox_NONCEBYTES;
    QByteArray plain(box_size - crypto_secretbox_MACBYTES, '\0');
    // Checks the tag while decrypting; altered bytes or another key give a non-zero result and the
    // error.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box,
                                   static_cast<unsigned long long>(box_size), nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        throw core::Error("protected data cannot be opened by this user on this machine");
    return plain;
}

QString chromedriver_file_name() {
    return QStringLiteral("chromedriver");
}

void lead_own_process_group(QProcess& process) {
    // Runs in the child before exec. Descriptors from 3 up are marked to close at exec and stay
    // open until then.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Our own files, sockets and pipes are none of the child's business.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    });
}

void kill_process_group(qint64 leader_pid) {
    // The minus sign means the group, not the single process; the guard keeps 0 from meaning our
    // own group.
    if (leader_pid > 0) ::kill(-pid_t(leader_pid), SIGKILL);
}

QString signal_name(int signal) {
    // A null name means the number has no abbreviation, and the number itself is shown.
    const char* name = ::sigabbrev_np(signal);
    return name ? QStringLiteral("SIG") + QString::fromLatin1(name) : QString::number(signal);
}

}  // namespace platform
