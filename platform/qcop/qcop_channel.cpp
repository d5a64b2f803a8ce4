#include "platform/qcop/qcop_channel.h"

#include "platform/base/phone_path.h"
#include "platform/base/unix_socket.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <vector>

#include <sys/socket.h>

// Each listener has a socket named after its channel, and each message is a connection that carries
// one packet. Datagrams would be simpler, but the system may queue as few as ten of them.

namespace {

constexpr int kSocketType = SOCK_SEQPACKET;
constexpr qsizetype kMaxPacketSize = qsizetype{64} * 1024;

QDir socketDirectory()
{
    return uqx::phonePath("/var/run/qcop");
}

QString socketPrefix(const QByteArray& channel)
{
    return QString::fromLatin1(channel.toPercentEncoding()) + '@';
}

/// The socket of a listener that has died refuses the connection, and is passed over.
std::vector<uqx::UniqueFd> connectToListeners(const QByteArray& channel)
{
    const QDir directory = socketDirectory();
    const QStringList names =
        directory.entryList({socketPrefix(channel) + '*'}, QDir::System | QDir::CaseSensitive);
    std::vector<uqx::UniqueFd> connections;
    for (const QString& name : names) {
        uqx::UniqueFd socket(::socket(AF_UNIX, kSocketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (socket && uqx::connectSocket(socket.get(), directory.filePath(name)))
            connections.push_back(std::move(socket));
    }
    return connections;
}

QByteArray receivePacket(int connection)
{
    QByteArray packet(kMaxPacketSize, Qt::Uninitialized);
    packet.truncate(std::max<ssize_t>(0, ::recv(connection, packet.data(), packet.size(), 0)));
    return packet;
}

} // namespace

QCopChannel::QCopChannel(const QByteArray& channel, QObject* parent)
    : QObject(parent), m_socketPath(socketDirectory().filePath(
                           socketPrefix(channel) + QUuid::createUuid().toString(QUuid::Id128)))
{
    socketDirectory().mkpath("."); // by path: the system's own /var/run, which only root may write
    m_socket = uqx::listenAt(m_socketPath, kSocketType);
    if (!m_socket) {
        qErrnoWarning("QCopChannel: cannot listen on %s", channel.constData());
        return;
    }
    connect(&m_notifier, &QSocketNotifier::activated, this, &QCopChannel::receiveWaiting);
    m_notifier.setSocket(m_socket.get());
    m_notifier.setEnabled(true);
}

QCopChannel::~QCopChannel()
{
    QFile::remove(m_socketPath); // by path: our own socket, below the system's /var/run
}

bool QCopChannel::isRegistered(const QByteArray& channel)
{
    return !connectToListeners(channel).empty();
}

bool QCopChannel::send(const QByteArray& channel, const QByteArray& message, const QByteArray& data)
{
    QByteArray packet;
    QDataStream stream(&packet, QIODevice::WriteOnly);
    stream << message << data;
    if (packet.size() > kMaxPacketSize)
        return false;

    bool delivered = true;
    for (const uqx::UniqueFd& connection : connectToListeners(channel))
        delivered &= ::send(connection.get(), packet.constData(), packet.size(), MSG_NOSIGNAL) >= 0;
    return delivered;
}

void QCopChannel::receiveWaiting()
{
    const QPointer<QCopChannel> alive(this); // a slot may delete the channel
    while (alive) {
        const uqx::UniqueFd connection = uqx::acceptWaiting(m_socket.get());
        if (!connection)
            return;
        QDataStream packet(receivePacket(connection.get()));
        QByteArray message;
        QByteArray data;
        packet >> message >> data;
        // isRegistered() connects and sends nothing.
        if (packet.status() == QDataStream::Ok)
            Q_EMIT received(message, data);
    }
}
