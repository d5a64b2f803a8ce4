#include "platform/base/unix_socket.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

namespace uqx {
namespace {

bool callWithAddress(decltype(::connect)* call, int socket, const QString& path)
{
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    constexpr qsizetype kMaxLength = sizeof address.sun_path - 1;

    QByteArray name = path.toUtf8();
    UniqueFd directory;
    if (name.size() > kMaxLength) {
        // An open directory has a short name in /proc, however long its own is.
        const qsizetype nameStart = name.lastIndexOf('/') + 1;
        // by path: the socket's folder, which bind() and connect() take by its path all the same
        directory = UniqueFd(::open(name.left(nameStart).constData(), O_PATH | O_CLOEXEC));
        if (!directory)
            return false;
        name.replace(0, nameStart, "/proc/self/fd/" + QByteArray::number(directory.get()) + '/');
    }
    if (name.size() > kMaxLength) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::ranges::copy(name, address.sun_path);
    return call(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

bool bindSocket(int socket, const QString& path)
{
    return callWithAddress(::bind, socket, path);
}

bool connectSocket(int socket, const QString& path)
{
    return callWithAddress(::connect, socket, path);
}

bool connectSocketIn(int socket, int dir, const char* name)
{
    // The descriptor's name in /proc leads to the very file that it holds, whatever is at `name`
    // by the time of the connect.
    const UniqueFd target(::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!target || ::fstat(target.get(), &status) != 0)
        return false;
    if (!S_ISSOCK(status.st_mode)) {
        errno = ECONNREFUSED;
        return false;
    }
    return connectSocket(socket, "/proc/self/fd/" + QString::number(target.get()));
}

UniqueFd listenAt(const QString& path, int type)
{
    const QByteArray name = path.toUtf8();
    // The listener's folder is the system's own, or sticky, so nobody else may replace the socket
    // once it is bound.
    // by path: the listener's name, which the socket takes by its path all the same
    ::unlink(name.constData());
    UniqueFd socket(::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // by path: the socket just bound, which nobody else may replace
    if (!socket || !bindSocket(socket.get(), path) || ::chmod(name.constData(), 0666) != 0 ||
        ::listen(socket.get(), SOMAXCONN) != 0)
        return {};
    return socket;
}

UniqueFd acceptWaiting(int listener)
{
    constexpr timeval kPatience{.tv_sec = 1, .tv_usec = 0};
    UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (connection)
        ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &kPatience, sizeof kPatience);
    return connection;
}

} // namespace uqx
