#include "platform/simulator/push_registry.h"

#include "platform/base/phone_path.h"
#include "platform/base/unix_socket.h"
#include "platform/config/uconfig.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <future>
#include <ostream>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace uqx {
namespace {

// A request, little-endian: type (2 bytes), length of the rest (2), 1, a flag, suite identifier
// (4), a line feed, and a text that depends on the type.
constexpr qsizetype kLengthOffset = 2;
constexpr qsizetype kHeaderSize = 4;
constexpr qsizetype kSuiteIdOffset = 6;
constexpr qsizetype kTextOffset = 11;

enum RequestType : qint16 {
    Register = 5, ///< text: class, connection and filter, separated by line feeds
    Drop = 8,     ///< no text
    HandOver = 9, ///< text: the new identifier (4 bytes)
};

RequestType typeOf(const QByteArray& request)
{
    return RequestType(qFromLittleEndian<qint16>(request.constData()));
}

bool receiveMore(int connection, QByteArray& bytes, qsizetype count)
{
    bytes.resize(bytes.size() + count);
    return count > 0 && ::recv(connection, bytes.end() - count, count, MSG_WAITALL) == count;
}

/// Empty when the client breaks off.
QByteArray receiveRequest(int connection)
{
    QByteArray request;
    const bool complete =
        receiveMore(connection, request, kHeaderSize) &&
        receiveMore(connection, request,
                    qFromLittleEndian<quint16>(request.constData() + kLengthOffset));
    return complete ? request : QByteArray();
}

void sendReply(int connection, bool accepted)
{
    const std::array<qint16_le, 4> reply{qint16_le(Register), qint16_le(accepted ? 0 : -1),
                                         qint16_le(0), qint16_le(0)};
    ::send(connection, reply.data(), sizeof reply, MSG_NOSIGNAL);
}

} // namespace

std::ostream& operator<<(std::ostream& out, const PushRegistration& registration)
{
    return out << registration.suiteId << ": " << registration.connection.constData() << ", "
               << registration.midletClass.constData() << ", " << registration.filter.constData();
}

PushRegistry::PushRegistry()
    : m_socketPath(phonePath("/tmp/.unsocket")), m_storePath(phonePath("/var/lib/push_registry")),
      m_socket(listenAt(m_socketPath, SOCK_STREAM)), m_stopEvent(::eventfd(0, EFD_CLOEXEC))
{
    load();
    if (!m_socket || !m_stopEvent)
        return;

    // A thread that is starting up allocates, and a fork just then would inherit a locked
    // allocator.
    std::promise<void> started;
    const std::future<void> running = started.get_future();
    m_thread = std::thread([this, started = std::move(started)]() mutable {
        started.set_value();
        run();
    });
    running.wait();
}

PushRegistry::~PushRegistry()
{
    if (!isListening())
        return;
    ::eventfd_write(m_stopEvent.get(), 1);
    m_thread.join();
    // by path: the runtime's own socket, kept ours by the sticky bit of /tmp
    QFile::remove(m_socketPath);
}

QList<PushRegistration> PushRegistry::registrations()
{
    const auto lock = catchUp();
    return m_registrations;
}

QList<QByteArray> PushRegistry::requests()
{
    const auto lock = catchUp();
    return m_requests;
}

void PushRegistry::answerAll(Answer answer)
{
    const auto lock = catchUp();
    m_answer = answer;
}

void PushRegistry::answerNthRegistration(int n, Answer answer)
{
    const auto lock = catchUp();
    m_registrationsUntilNth = n;
    m_nthAnswer = answer;
}

void PushRegistry::run()
{
    std::array<pollfd, 2> events{{{m_stopEvent.get(), POLLIN, 0}, {m_socket.get(), POLLIN, 0}}};
    while (events[0].revents == 0) {
        ::poll(events.data(), events.size(), -1);
        catchUp();
    }
}

/// Serves the waiting requests, and returns with the lock still held.
std::unique_lock<std::mutex> PushRegistry::catchUp()
{
    std::unique_lock lock(m_mutex);
    while (UniqueFd connection = acceptWaiting(m_socket.get()))
        serve(std::move(connection));
    return lock;
}

void PushRegistry::serve(UniqueFd connection)
{
    const QByteArray request = receiveRequest(connection.get());
    if (request.isEmpty())
        return;
    m_requests.append(request);

    const bool isRegistration = typeOf(request) == Register;
    const Answer answer = nextAnswer(isRegistration);
    if (answer == Answer::Silence) {
        m_unanswered.push_back(std::move(connection));
        return;
    }
    const QList<PushRegistration> before = m_registrations;
    const bool accepted = answer == Answer::Accept && carryOut(request);
    if (m_registrations != before)
        save();
    if (isRegistration)
        sendReply(connection.get(), accepted);
}

PushRegistry::Answer PushRegistry::nextAnswer(bool isRegistration)
{
    const bool isNth =
        isRegistration && m_registrationsUntilNth > 0 && --m_registrationsUntilNth == 0;
    return isNth ? m_nthAnswer : m_answer;
}

bool PushRegistry::carryOut(const QByteArray& request)
{
    if (request.size() < kTextOffset || request[kTextOffset - 1] != '\n')
        return false;
    const int suiteId = qFromLittleEndian<qint32>(request.constData() + kSuiteIdOffset);
    const QByteArray text = request.sliced(kTextOffset);
    const QList<QByteArray> fields = text.split('\n');

    if (typeOf(request) == Register && fields.size() == 3) {
        m_registrations.append({suiteId, fields[0], fields[1], fields[2]});
    } else if (typeOf(request) == Drop) {
        m_registrations.removeIf([&](const auto& entry) { return entry.suiteId == suiteId; });
    } else if (typeOf(request) == HandOver && text.size() == sizeof(qint32)) {
        for (PushRegistration& entry : m_registrations) {
            if (entry.suiteId == suiteId)
                entry.suiteId = qFromLittleEndian<qint32>(text.constData());
        }
    } else {
        return false;
    }
    return true;
}

void PushRegistry::load()
{
    const UConfig store(m_storePath, true);
    for (const QString& group : store.getGroupsKeyList()) {
        const auto field = [&](const char* key) { return store.readEntry(group, key).toLatin1(); };
        m_registrations.append(
            {field("Suite").toInt(), field("Class"), field("Connection"), field("Filter")});
    }
}

void PushRegistry::save() const
{
    UConfig store(m_storePath);
    for (const QString& group : store.getGroupsKeyList())
        store.clearGroup(group);
    for (int number = 0; const PushRegistration& entry : m_registrations) {
        const QString group = QString::number(++number);
        store.writeEntry(group, "Suite", entry.suiteId);
        store.writeEntry(group, "Class", QString::fromLatin1(entry.midletClass));
        store.writeEntry(group, "Connection", QString::fromLatin1(entry.connection));
        store.writeEntry(group, "Filter", QString::fromLatin1(entry.filter));
    }
    if (!store.flush())
        qWarning("push registry: cannot write %s", qUtf8Printable(m_storePath));
}

} // namespace uqx
