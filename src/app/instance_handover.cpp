#include "instance_handover.h"

#include <QCryptographicHash>
#include <QLocalSocket>

#include "core/log.h"

namespace {

const QByteArray kShow = "show\n";
const QByteArray kShown = "shown\n";
// A running copy answers at once; one that is hung must not keep the second start waiting.
constexpr int kConnectMs = 500;
constexpr int kAnswerMs = 1500;

}  // namespace

InstanceHandover::InstanceHandover(const QString& app_dir, std::function<void()> on_show, QObject* parent)
    : QObject(parent), on_show_(std::move(on_show)) {
    const QString name = server_name(app_dir);
    // Only the holder of the instance lock gets here, so a socket left under the name is a dead copy's.
    QLocalServer::removeServer(name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name))
        logger::warning(QStringLiteral("a second start cannot hand over: ") + server_.errorString());
    connect(&server_, &QLocalServer::newConnection, this, &InstanceHandover::answer_next);
}

bool InstanceHandover::ask_running_copy_to_show(const QString& app_dir) {
    QLocalSocket socket;
    socket.connectToServer(server_name(app_dir));
    if (!socket.waitForConnected(kConnectMs)) return false;
    socket.write(kShow);
    if (!socket.waitForBytesWritten(kConnectMs)) return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(kAnswerMs)) answer += socket.readAll();
    return answer == kShown;
}

QString InstanceHandover::server_name(const QString& app_dir) {
    // Per program folder, like the instance lock; hashed to stay within a socket path's length.
    return QStringLiteral("zadeviv-") +
           QString::fromLatin1(
               QCryptographicHash::hash(app_dir.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

void InstanceHandover::answer_next() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            if (socket->readLine() != kShow) {
                socket->disconnectFromServer();
                return;
            }
            on_show_();
            socket->write(kShown);
            socket->flush();
        });
    }
}
