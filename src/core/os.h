#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QProcess;

// Everything that differs between Windows and other systems lives behind these functions.
namespace os {

// Folder of the running binary, symbolic links resolved.
QString executable_dir();

// Text of a Windows path before its first backslash ("D:\\tools\\app" -> "D:", "\\\\srv\\x" -> "").
QString drive_part(const QString& windows_path);

// Root under which the data folder is made: the drive part on Windows, the home folder elsewhere.
QString data_root(const QString& exe_dir);

// The user's videos folder as the desktop names it (XDG_VIDEOS_DIR of the user dirs), else ~/Videos.
QString videos_folder();

// Whether this user may create files in the folder. A folder with no write permission for anyone counts as
// read only even for the superuser, who could write it anyway.
bool folder_writable(const QString& path);

// Only this OS user on this machine can turn the protected bytes back into the plain ones.
// Makes the user's key when there is none yet.
QByteArray protect(const QByteArray& plain);
// Throws core::Error when the bytes were not protected by this user's key here or were altered, or when
// the user has no key (never made here).
QByteArray unprotect(const QByteArray& protected_bytes);
// A text that names the user's protection key without revealing it; reads the key again, making it when
// missing. Throws core::Error for a key file that is not a key.
QString protection_key_fingerprint();

// Name of the chromedriver program under static/extensions.
QString chromedriver_file_name();
// The general web-video extractor (yt-dlp): the installed one, found on the search path.
QString extractor_program();

// The child that `process` starts leads a process group of its own and is killed when this program dies;
// with a descriptor it reads that as its standard input.
void lead_own_process_group(QProcess& process, int stdin_fd = -1);
// Kills every process of the group led by `leader_pid`.
void kill_process_group(qint64 leader_pid);
// Short name of a signal ("SIGKILL"), or its number.
QString signal_name(int signal);

// A writable folder kept in memory only (the user's runtime folder or /dev/shm when they are tmpfs), for
// files that must never reach the disk; the temporary folder where the machine has none.
QString memory_folder();

// A folder only this user may enter, for what another local user must neither reach nor take first (the
// hand-over socket): the user's runtime folder when it is theirs and owner-only, otherwise one the program
// makes owner-only in the temporary folder or, when someone else holds that name, in the home folder.
// Empty when no such folder can be had.
QString private_runtime_folder();
// Whether the process at the other end of a connected local socket runs as this user.
bool peer_is_this_user(qintptr socket_descriptor);

}  // namespace os
