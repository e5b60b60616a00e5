#pragma once

#include <QByteArray>
#include <QString>

class QProcess;

// Everything that differs between Windows and other systems lives behind these functions.
namespace platform {

// Folder of the running binary, symbolic links resolved.
QString executable_dir();

// Text of a Windows path before its first backslash ("D:\\tools\\app" -> "D:", "\\\\srv\\x" -> "").
QString drive_part(const QString& windows_path);

// Root under which the data folder is made: the drive part on Windows, the home folder elsewhere.
QString data_root(const QString& exe_dir);

// Only this OS user on this machine can turn the protected bytes back into the plain ones.
QByteArray protect(const QByteArray& plain);
// Throws core::Error when the bytes were not protected by this user here or were altered.
QByteArray unprotect(const QByteArray& protected_bytes);

// Name of the chromedriver program under static/extensions.
QString chromedriver_file_name();

// The child that `process` starts leads a process group of its own and is killed when this program dies.
void lead_own_process_group(QProcess& process);
// Kills every process of the group led by `leader_pid`.
void kill_process_group(qint64 leader_pid);
// Short name of a signal ("SIGKILL"), or its number.
QString signal_name(int signal);

}  // namespace platform
