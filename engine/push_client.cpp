#include "engine/push_client.h"

#include "engine/push_request.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/phone_path.h"
#include "platform/base/unix_socket.h"
#include "storage/file_io.h"

#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace plix;

static_assert(sizeof(MsgSubHdr) == 6 && sizeof(InfoMsg) == 8, "the runtime expects no padding");

namespace {

constexpr char kClientSocket[] = "/tmp/.pushregkvm";
constexpr char kRuntimeSocket[] = "/tmp/.unsocket";
constexpr std::uint8_t kProtocolVersion = 1;
constexpr int kExchangeFailed = -98;
constexpr timeval kTimeout = {.tv_sec = 3, .tv_usec = 0};

/// A line feed and a raw identifier, which may hold zero bytes.
constexpr qsizetype kHandOverTextSize = 1 + sizeof(qint32);

template <typename Number>
QByteArray littleEndian(Number number)
{
    QByteArray bytes(sizeof number, Qt::Uninitialized);
    qToLittleEndian(number, bytes.data());
    return bytes;
}

uqx::UniqueFd openAmsSocket(const QString& clientPath)
{
    uqx::UniqueFd connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    removeFile(clientPath);
    if (!connection || !uqx::bindSocket(connection.get(), clientPath))
        return {};
    fchmodat(AT_FDCWD, fileSystemBytes(clientPath), S_IRWXU, AT_SYMLINK_NOFOLLOW);

    for (const int direction : {SO_SNDTIMEO, SO_RCVTIMEO})
        setsockopt(connection.get(), SOL_SOCKET, direction, &kTimeout, sizeof kTimeout);
    if (!uqx::connectSocket(connection.get(), uqx::phonePath(kRuntimeSocket)))
        return {};
    return connection;
}

bool sendAmsMessage(int connection, short type, QByteArrayView body)
{
    const QByteArray message =
        littleEndian<qint16>(type) + littleEndian<quint16>(body.size()) + body.toByteArray();
    return send(connection, message.constData(), message.size(), MSG_NOSIGNAL) == message.size();
}

ssize_t amsReplyLength(short type)
{
    return type == AMS_PUSH_REGISTER || type == AMS_PUSH_QUERY ? sizeof(InfoMsg) : 0;
}

/// Waits even when no reply is due, until the runtime has closed its end.
bool receiveAmsReply(int connection, short type, InfoMsg* reply)
{
    const ssize_t expected = amsReplyLength(type);
    InfoMsg received = {};
    ssize_t length = 0;
    do {
        length = recv(connection, &received, std::max<ssize_t>(expected, 1), MSG_WAITALL);
    } while (length < 0 && errno == EINTR);

    if (length < expected)
        return false;
    if (reply && expected > 0)
        *reply = received;
    return true;
}

int exchange(short type, QByteArrayView body, InfoMsg* reply)
{
    if (body.size() > std::numeric_limits<quint16>::max())
        return kExchangeFailed;

    const QString clientPath = uqx::phonePath(kClientSocket);
    const auto removeClientFile = qScopeGuard([&] { removeFile(clientPath); });
    const uqx::UniqueFd connection = openAmsSocket(clientPath);
    const bool done = connection && sendAmsMessage(connection.get(), type, body) &&
                      (type == AMS_PUSH_DROP || receiveAmsReply(connection.get(), type, reply));
    return done ? Status::Ok : kExchangeFailed;
}

int request(AmsMessageType type, int suiteId, const QByteArray& text, InfoMsg* reply = nullptr)
{
    MsgSubHdr header = {};
    const int headerSize = makeMsgSubhdr_plix(&header, suiteId);
    header.flag = type == AMS_PUSH_DROP ? 0 : 1;
    const QByteArray body = QByteArray(reinterpret_cast<const char*>(&header), headerSize);
    return exchange(type, body + '\n' + text, reply);
}

} // namespace

int makeMsgSubhdr_plix(MsgSubHdr* header, int suiteId)
{
    header->version = kProtocolVersion;
    header->suiteIdLow = static_cast<std::uint16_t>(suiteId);
    header->suiteIdHigh = static_cast<std::uint16_t>(suiteId >> 16);
    return sizeof(MsgSubHdr);
}

int getinfofromAMS_plix(short type, const MsgSubHdr* request, InfoMsg* reply)
{
    const char* const body = reinterpret_cast<const char*>(request);
    const char* const text = body + sizeof(MsgSubHdr);
    const char* const end =
        text + (type == AMS_PUSH_HAND_OVER ? kHandOverTextSize : std::strlen(text));
    return exchange(type, {body, end}, reply);
}

int unRegPush(int suiteId)
{
    return request(AMS_PUSH_DROP, suiteId, {});
}

void J2ME_PLIX_MoveToPushRegistry(int newSuiteId, int oldSuiteId)
{
    if (newSuiteId > 0 && oldSuiteId > 0)
        request(AMS_PUSH_HAND_OVER, oldSuiteId, littleEndian<qint32>(newSuiteId));
}

bool plix::requestPushRegistration(int suiteId, const QByteArray& registration)
{
    InfoMsg reply = {};
    return request(AMS_PUSH_REGISTER, suiteId, registration, &reply) == Status::Ok &&
           reply.result == 0;
}
