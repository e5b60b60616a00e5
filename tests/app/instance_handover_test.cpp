#include "app/instance_handover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <future>

#include "support/child_mode.h"
#include "support/memory_limit.h"
#include "support/qt_helpers.h"

namespace {

// The running copy's side alone, for the program folder given as argument, with 64 MB of room to grow:
// says "listening" once it listens and "shown" for each start it shows itself to; ends after 30 s.
const test_support::ChildMode handover_listener("handover-listener", [](const QStringList& arguments) {
    if (!test_support::limit_memory_growth(64u << 20)) return 3;
    InstanceHandover handover(arguments.value(0), [] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
    });
    std::fputs("listening\n", stdout);
    std::fflush(stdout);
    QTimer::singleShot(30000, qApp, &QCoreApplication::quit);
    return QCoreApplication::exec();
});

bool wait_for_output(QProcess& child, const QByteArray& line) {
    QByteArray seen;
    while (!seen.contains(line) && child.waitForReadyRead(10000)) seen += child.readAllStandardOutput();
    return seen.contains(line);
}

sockaddr_un address_of(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
    return address;
}

// A runtime folder of the test's own, owner-only like the real one.
class RuntimeFolder {
  public:
    RuntimeFolder() {
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0700);
        previous_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", previous_); }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// The ask of a second start, on a thread of its own, while this thread answers as the running copy.
bool ask_while_answering(const QString& app_dir) {
    std::future<bool> answer = std::async(
        std::launch::async, [app_dir] { return InstanceHandover::ask_running_copy_to_show(app_dir); });
    test_support::wait_until(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return answer.get();
}

}  // namespace

TEST(InstanceHandover, TheSocketIsInAnOwnerOnlyFolderAndGoesWithTheListener) {
    RuntimeFolder runtime;
    const QTemporaryDir app;
    const QString path = InstanceHandover::socket_path(app.path());
    EXPECT_TRUE(path.startsWith(runtime.path() + QLatin1Char('/'))) << path.toStdString();
    int shown = 0;
    {
        InstanceHandover handover(app.path(), [&] { ++shown; });
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_TRUE(ask_while_answering(app.path()));
        EXPECT_EQ(shown, 1);
    }
    EXPECT_FALSE(QFile::exists(path)) << "left behind after a normal end";
    EXPECT_FALSE(InstanceHandover::ask_running_copy_to_show(app.path()));

    // Without a runtime folder: one the program makes, owner-only, in the temporary folder.
    const QTemporaryDir temporary;
    const QByteArray previous_tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toUtf8());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString made = QFileInfo(InstanceHandover::socket_path(app.path())).path();
    qputenv("TMPDIR", previous_tmp);
    EXPECT_EQ(QFileInfo(made).path(), temporary.path());
    struct stat facts {};
    ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &facts), 0) << made.toStdString();
    EXPECT_TRUE(S_ISDIR(facts.st_mode));
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    EXPECT_EQ(facts.st_uid, ::geteuid());
}

TEST(InstanceHandover, AMessageWithoutALineEndIsCutOffAtItsCapAndTheCopyStillAnswers) {
    RuntimeFolder runtime;
    const QTemporaryDir app;
    const std::unique_ptr<QProcess> copy =
        test_support::ChildMode::start(QStringLiteral("handover-listener"), {app.path()});
    ASSERT_TRUE(wait_for_output(*copy, "listening"));

    const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(peer, 0);
    const timeval limit{5, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    const sockaddr_un address = address_of(InstanceHandover::socket_path(app.path()));
    ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // 300 MB without a line end, a megabyte at a time, until the copy drops the connection.
    const QByteArray chunk(1 << 20, 'x');
    qint64 sent = 0;
    int error = 0;
    while (sent < 300LL << 20) {
        const ssize_t wrote = ::send(peer, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
        if (wrote < 0) {
            error = errno;
            break;
        }
        sent += wrote;
    }
    ::close(peer);
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << "sent " << sent << " bytes, error " << error;
    EXPECT_LT(sent, 16LL << 20);

    EXPECT_TRUE(InstanceHandover::ask_running_copy_to_show(app.path()));
    EXPECT_TRUE(wait_for_output(*copy, "shown"));
    EXPECT_EQ(copy->state(), QProcess::Running) << "the copy lived through it within its memory limit";
    copy->kill();
    copy->waitForFinished();
}

namespace {

// Another local user's process, forked from this one: it takes the given socket names first and answers
// every connection as the running copy would, telling the test through a pipe that it was asked.
class OtherUsersListener {
  public:
    // Binds as the superuser when `bind_first` (so the name can be in a folder of ours) and listens as the
    // other user, whose credentials the connection then carries.
    OtherUsersListener(uid_t uid, gid_t gid, const std::vector<QString>& names, const QString& own_folder,
                       bool bind_first) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(asked_) != 0) return;
        std::vector<sockaddr_un> addresses;
        for (const QString& name : names) addresses.push_back(address_of(name));
        const QByteArray folder = QFile::encodeName(own_folder);
        pid_t pid = ::fork();
        if (pid == 0) {
            // Only system calls from here: this process was forked from one with threads.
            ::alarm(30);
            std::vector<int> sockets;
            for (const sockaddr_un& address : addresses) {
                const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (bind_first)
                    ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
                sockets.push_back(listener);
            }
            if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
            if (!folder.isEmpty()) {
                ::mkdir(folder.constData(), 0777);
                ::chmod(folder.constData(), 0777);
            }
            for (std::size_t i = 0; i < sockets.size(); ++i) {
                if (!bind_first)
                    ::bind(sockets[i], reinterpret_cast<const sockaddr*>(&addresses[i]),
                           sizeof(addresses[i]));
                ::listen(sockets[i], 4);
                ::fcntl(sockets[i], F_SETFL, O_NONBLOCK);
            }
            [[maybe_unused]] auto told = ::write(ready[1], "r", 1);
            for (;;) {
                for (int listener : sockets) {
                    const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
                    if (client < 0) continue;
                    told = ::write(asked_[1], "a", 1);
                    told = ::write(client, "shown\n", 6);
                    ::close(client);
                }
                ::usleep(10000);
            }
        }
        pid_ = pid;
        // Closed here first, so a child that could not become the other user ends the read.
        ::close(ready[1]);
        char byte = 0;
        ready_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::fcntl(asked_[0], F_SETFL, O_NONBLOCK);
    }
    ~OtherUsersListener() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(asked_[0]);
        ::close(asked_[1]);
    }
    bool ready() const { return ready_; }
    // Whether a connection reached it, waiting a moment for its next look at the sockets.
    bool was_asked() const {
        pollfd asked{asked_[0], POLLIN, 0};
        char byte = 0;
        return ::poll(&asked, 1, 2000) == 1 && ::read(asked_[0], &byte, 1) == 1;
    }

  private:
    pid_t pid_ = -1;
    int asked_[2] = {-1, -1};
    bool ready_ = false;
};

// Whether a child of this process may become that user: a superuser inside a user namespace that maps only
// itself may not.
bool can_act_as(uid_t uid, gid_t gid) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(::setgid(gid) == 0 && ::setuid(uid) == 0 ? 0 : 2);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(InstanceHandover, AnotherUsersSocketNeitherTakesTheNameNorAnswersForTheRunningCopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as a second local user needs the superuser";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user 'nobody' to act as the second local user";
    const uid_t other_uid = nobody->pw_uid;
    const gid_t other_gid = nobody->pw_gid;
    if (!can_act_as(other_uid, other_gid))
        GTEST_SKIP() << "this process may not become another user here (a user namespace mapping only root)";
    const QTemporaryDir app;
    const QTemporaryDir home;
    const QByteArray previous_home = qgetenv("HOME");
    const QByteArray previous_tmp = qgetenv("TMPDIR");
    const QByteArray previous_runtime = qgetenv("XDG_RUNTIME_DIR");
    // A temporary folder shared by every user, as /tmp is.
    QTemporaryDir shared;
    ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
    qputenv("TMPDIR", shared.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QString hash;
    {
        // Named in a runtime folder, so nothing of ours is made in the shared folder before the other user.
        const RuntimeFolder runtime;
        hash = QFileInfo(InstanceHandover::socket_path(app.path())).fileName();
    }

    {
        SCOPED_TRACE("no runtime folder: the other user took the folder and the old name in the shared one");
        qunsetenv("XDG_RUNTIME_DIR");
        const QString taken = shared.path() + QStringLiteral("/zadeviv-") + QString::number(::geteuid());
        const OtherUsersListener other(
            other_uid, other_gid, {taken + QLatin1Char('/') + hash, shared.path() + QLatin1Char('/') + hash},
            taken, false);
        ASSERT_TRUE(other.ready());
        int shown = 0;
        InstanceHandover handover(app.path(), [&] { ++shown; });
        const QString path = InstanceHandover::socket_path(app.path());
        EXPECT_FALSE(path.startsWith(shared.path())) << path.toStdString();
        EXPECT_TRUE(ask_while_answering(app.path()));
        EXPECT_EQ(shown, 1) << "the second start reached the running copy";
        EXPECT_FALSE(other.was_asked());
    }
    {
        SCOPED_TRACE("the other user's listener sits at the very name");
        RuntimeFolder runtime;
        const OtherUsersListener other(other_uid, other_gid, {InstanceHandover::socket_path(app.path())}, {},
                                       true);
        ASSERT_TRUE(other.ready());
        EXPECT_FALSE(InstanceHandover::ask_running_copy_to_show(app.path()))
            << "an answer from another user is not the running copy's";
        EXPECT_TRUE(other.was_asked()) << "the case reached the other user's listener";
    }
    qputenv("HOME", previous_home);
    qputenv("TMPDIR", previous_tmp);
    qputenv("XDG_RUNTIME_DIR", previous_runtime);
}
