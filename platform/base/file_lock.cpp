#include "platform/base/file_lock.h"

#include "platform/base/beneath.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace uqx {
namespace {

constexpr std::chrono::milliseconds kRetryPause{5};

struct HeldLock {
    UniqueFd file;
    int holders = 0;
};

/// flock() tells open files apart, so a second lock of this process must share the first.
std::map<QByteArray, HeldLock>& heldLocks()
{
    static std::map<QByteArray, HeldLock> locks;
    return locks;
}

/// Guards heldLocks(): a helper thread, such as a stand-in service, may lock files of its own.
std::mutex& heldLocksGuard()
{
    static std::mutex guard;
    return guard;
}

UniqueFd openLockFile(const QString& path)
{
    const std::optional<Parent> parent = openParent(path);
    if (!parent)
        return {};
    const QByteArray name = '.' + parent->name + ".lock";
    UniqueFd file = openIn(parent->dir.get(), name.constData(), O_RDONLY | O_CREAT, 0644);
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return file;
}

bool waitForLock(int fd)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMilliseconds);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kRetryPause);
    }
    return true;
}

} // namespace

FileLock::FileLock(const QString& path)
{
    const QByteArray key = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toUtf8();
    const std::scoped_lock guard(heldLocksGuard());
    if (const auto held = heldLocks().find(key); held != heldLocks().end()) {
        ++held->second.holders;
        m_key = key;
        return;
    }
    UniqueFd file = openLockFile(path);
    if (!file || !waitForLock(file.get()))
        return;
    heldLocks().emplace(key, HeldLock{std::move(file), 1});
    m_key = key;
}

FileLock::~FileLock()
{
    if (m_key.isEmpty())
        return;
    const std::scoped_lock guard(heldLocksGuard());
    const auto held = heldLocks().find(m_key);
    if (--held->second.holders == 0)
        heldLocks().erase(held); // closing the file releases the lock
}

} // namespace uqx
