#include "instance_handover.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>

#include "core/log.h"
#include "core/os.h"

namespace {

const QByteArray kShow = "show\n";
const QByteArray kShown = "shown\n";
// A running copy answers at once; one that is hung must not keep the second start waiting.
constexpr int kConnectMs = 500;
constexpr int kAnswerMs = 1500;

}  // namespace

InstanceHandover::InstanceHandover(const QString& app_dir, std::function<void()> on_show, QObject* parent)
    : QObject(parent), on_show_(std::move(on_show)) {
    const QString name = socket_path(app_dir);
    if (name.isEmpty()) {
        logger::warning(QStringLiteral("a second start cannot hand over: no folder of this user's own"));
        return;
    }
    // Only the holder of the instance lock gets here, so a socket left under the name is a dead copy's.
    QLocalServer::removeServer(name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name))
        logger::warning(QStringLiteral("a second start cannot hand over: ") + server_.errorString());
    connect(&server_, &QLocalServer::newConnection, this, &InstanceHandover::answer_next);
}

InstanceHandover::~InstanceHandover() {
    const QString name = server_.fullServerName();
    server_.close();
    if (!name.isEmpty()) QFile::remove(name);
}

bool InstanceHandover::ask_running_copy_to_show(const QString& app_dir) {
    const QString name = socket_path(app_dir);
    if (name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectMs)) return false;
    if (!os::peer_is_this_user(socket.socketDescriptor())) {
        logger::warning(QStringLiteral("the hand-over socket %1 is another user's").arg(name));
        return false;
    }
    socket.write(kShow);
    if (!socket.waitForBytesWritten(kConnectMs)) return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= kShown.size() && socket.waitForReadyRead(kAnswerMs))
        answer += socket.read(kMaxMessageBytes);
    return answer == kShown;
}

QString InstanceHandover::socket_path(const QString& app_dir) {
    const QString folder = os::private_runtime_folder();
    if (folder.isEmpty()) return {};
    // Per program folder, like the instance lock; hashed to stay within a socket path's length.
    return folder + QStringLiteral("/zadeviv-") +
           QString::fromLatin1(
               QCryptographicHash::hash(app_dir.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

void InstanceHandover::answer_next() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!os::peer_is_this_user(socket->socketDescriptor())) {
            logger::warning(QStringLiteral("refused a hand-over request from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Held to one message and a short time: a peer that sends without end or never finishes is dropped.
        socket->setReadBufferSize(kMaxMessageBytes);
        QTimer::singleShot(2 * kAnswerMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= kMaxMessageBytes) socket->abort();
                return;
            }
            if (socket->readLine(kMaxMessageBytes) != kShow) {
                socket->disconnectFromServer();
                return;
            }
            on_show_();
            socket->write(kShown);
            socket->flush();
        });
    }
}
