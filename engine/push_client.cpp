#include "engine/push_client.h"

#include "engine/push_request.h"
#include "package/status.h"
#include "platform/base/beneath.h"
#include "platform/base/phone_path.h"
#include "platform/base/shared_folder.h"
#include "platform/base/unix_socket.h"
#include "storage/identity.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace plix;

static_assert(sizeof(MsgSubHdr) == 6 && sizeof(InfoMsg) == 8, "the runtime expects no padding");

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kClientSocket[] = "/tmp/.pushregkvm";
constexpr char kRuntimeSocket[] = "/tmp/.unsocket";
constexpr std::uint8_t kProtocolVersion = 1;
constexpr int kExchangeFailed = -98;

/// The longest that one exchange waits for the runtime.
constexpr milliseconds kExchangeTime{3000};

/// A line feed and a raw identifier, which may hold zero bytes.
constexpr qsizetype kHandOverTextSize = 1 + sizeof(qint32);

template <typename Number>
QByteArray littleEndian(Number number)
{
    QByteArray bytes(sizeof number, Qt::Uninitialized);
    qToLittleEndian(number, bytes.data());
    return bytes;
}

/// What the exchanges of the PushExchanges that live may still wait. Exchanges run on the caller's
/// thread, one at a time. Only the time spent in exchanges counts: a person may take any time to
/// answer a question between two of them.
struct SharedPatience {
    int holders = 0;
    Clock::duration left;
    bool hasFailed = false;
};

thread_local SharedPatience shared;

/// How long the next exchange of that type may wait; nothing when it must fail at once. A drop
/// waits for no reply, so it is still sent once another exchange has failed: what the runtime
/// registered before that would otherwise stay, for a suite that is not there.
std::optional<milliseconds> patience(short type)
{
    if (shared.holders == 0)
        return kExchangeTime;
    const auto left = std::chrono::ceil<milliseconds>(shared.left);
    if ((shared.hasFailed && type != AMS_PUSH_DROP) || left <= milliseconds::zero())
        return std::nullopt;
    return std::min(left, kExchangeTime);
}

/// Notes what an exchange that began at `start` has cost the shared patience.
void noteExchange(Clock::time_point start, bool hasSucceeded)
{
    if (shared.holders == 0)
        return;
    shared.left -= Clock::now() - start;
    shared.hasFailed = shared.hasFailed || !hasSucceeded;
}

timeval asTimeval(milliseconds time)
{
    return {.tv_sec = static_cast<time_t>(time.count() / 1000),
            .tv_usec = static_cast<suseconds_t>(time.count() % 1000 * 1000)};
}

/// Connecting, sending and receiving each give up after `time`, which is never zero: a time-out of
/// zero would wait for ever.
void limitWaits(int connection, milliseconds time)
{
    const timeval limit = asTimeval(std::max(time, milliseconds(1)));
    for (const int direction : {SO_SNDTIMEO, SO_RCVTIMEO})
        setsockopt(connection, SOL_SOCKET, direction, &limit, sizeof limit);
}

/// While the runtime is not listening, anyone may take its name in /tmp, and would learn what the
/// suites register and answer for the runtime. Only root, the runtime's user or our own may be it.
bool isTheRuntime(int connection)
{
    ucred peer = {};
    socklen_t size = sizeof peer;
    return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer &&
           (peer.uid == 0 || peer.uid == uqx::kJavaRuntimeUser || peer.uid == ::geteuid());
}

/// The client's end of one exchange, bound at the client's name in /tmp for as long as it lives.
class ClientSocket {
public:
    /// Gives up taking the name once `time` has passed.
    explicit ClientSocket(milliseconds time)
        : m_socket(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // The file that bind() makes takes the socket's mode: it is the client's alone from the
        // start.
        if (!m_socket || fchmod(m_socket.get(), S_IRWXU) != 0)
            return;
        m_folder = uqx::openParent(m_path);
        // A first boot acts as the phone's user, but may clear the name as its real user may.
        const ScopedIdentity identity(::getuid(), ::getgid());
        m_isBound = m_folder && bindInPlaceOfAnything(Clock::now() + time);
    }

    ~ClientSocket()
    {
        if (!m_isBound)
            return;
        const ScopedIdentity identity(::getuid(), ::getgid());
        unlinkat(m_folder->dir.get(), m_folder->name.constData(), 0);
    }

    Q_DISABLE_COPY_MOVE(ClientSocket)

    /// -1 when it could not be bound.
    [[nodiscard]] int get() const { return m_isBound ? m_socket.get() : -1; }

private:
    /// The name is the client's own: what is there is a socket that a cut exchange left, or what
    /// somebody else put there. Where only its owner may remove that, as in a sticky /tmp for
    /// everyone but root, the name cannot be had and the exchange fails. Between the removal and
    /// the bind, another user may put a file there again, and may keep doing so: the name is
    /// cleared until `giveUp`, as the exchange would wait for a runtime that is slow to answer.
    bool bindInPlaceOfAnything(Clock::time_point giveUp)
    {
        do {
            if (uqx::bindSocket(m_socket.get(), m_path))
                return true;
            if (errno != EADDRINUSE ||
                !uqx::removeIn(m_folder->dir.get(), m_folder->name.constData()))
                return false;
        } while (Clock::now() < giveUp);
        return false;
    }

    const QString m_path = uqx::phonePath(kClientSocket);
    uqx::UniqueFd m_socket;
    std::optional<uqx::Parent> m_folder;
    bool m_isBound = false;
};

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

/// Anyone may put a link at the runtime's name while it is away, to a socket of root's that would
/// then pass for the runtime: only a socket that is there itself is the runtime's.
bool connectToRuntime(int connection)
{
    const std::optional<uqx::Parent> runtime = uqx::openParent(uqx::phonePath(kRuntimeSocket));
    return runtime &&
           uqx::connectSocketIn(connection, runtime->dir.get(), runtime->name.constData());
}

/// Connects, sends and, but for a drop, waits for the reply: true when all went through.
bool talk(short type, QByteArrayView body, InfoMsg* reply, milliseconds time)
{
    const ClientSocket client(time);
    if (client.get() < 0)
        return false;
    limitWaits(client.get(), time);
    return connectToRuntime(client.get()) && isTheRuntime(client.get()) &&
           sendAmsMessage(client.get(), type, body) &&
           (type == AMS_PUSH_DROP || receiveAmsReply(client.get(), type, reply));
}

int exchange(short type, QByteArrayView body, InfoMsg* reply)
{
    const std::optional<milliseconds> time = patience(type);
    if (!time || body.size() > std::numeric_limits<quint16>::max())
        return kExchangeFailed;
    const Clock::time_point start = Clock::now();
    const bool hasSucceeded = talk(type, body, reply, *time);
    // A hand-over asks for no reply, and the runtime may keep its end open until the wait runs
    // out: its time counts, but it tells nothing against the runtime.
    noteExchange(start, hasSucceeded || type == AMS_PUSH_HAND_OVER);
    return hasSucceeded ? Status::Ok : kExchangeFailed;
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

plix::PushExchanges::PushExchanges()
{
    if (shared.holders++ == 0)
        shared = {.holders = 1, .left = kPushExchangesTime, .hasFailed = false};
}

plix::PushExchanges::~PushExchanges()
{
    --shared.holders;
}

bool plix::requestPushRegistration(int suiteId, const QByteArray& registration)
{
    InfoMsg reply = {};
    return request(AMS_PUSH_REGISTER, suiteId, registration, &reply) == Status::Ok &&
           reply.result == 0;
}
