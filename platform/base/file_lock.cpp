#include "platform/base/file_lock.h"

#include "platform/base/beneath.h"
#include "platform/base/shared_folder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace uqx {
namespace {

constexpr std::chrono::milliseconds kRetryPause{5};

struct HeldLock {
    UniqueFd file;
    int holders = 0;
    /// While the first holder waits for the lock, outside the guard; others of the file wait for
    /// it.
    bool isBeingTaken = false;
};

/// flock() tells open files apart, so a second lock of this process must share the first.
std::map<QByteArray, HeldLock>& heldLocks()
{
    static std::map<QByteArray, HeldLock> locks;
    return locks;
}

/// Guards heldLocks(): a helper thread, such as a stand-in service, may lock files of its own.
/// Nobody waits for a lock file while holding it, so that one file held elsewhere stalls no
/// thread that locks another.
std::mutex& heldLocksGuard()
{
    static std::mutex guard;
    return guard;
}

/// Told whenever a lock that was being taken is held or given up.
std::condition_variable& lockTaken()
{
    static std::condition_variable taken;
    return taken;
}

/// Lock files are made anew this often at most when others keep replacing them.
constexpr int kLockFileAttempts = 5;

/// flock() needs no more than a descriptor for reading, so a lock file that anyone may read is one
/// that anyone may hold, and stall us with. Ours may be opened by their owner and by the group of
/// the Java runtime, which stores permission levels and settings under the same locks.
constexpr mode_t kLockFileMode = 0640;

bool hasTrustedOwner(const struct stat& status)
{
    return S_ISREG(status.st_mode) && isTrustedOwner(status.st_uid) && !hasOtherNames(status);
}

/// A lock file that only root, the Java runtime or we may have made, and nobody else may open.
bool isOurs(const struct stat& status)
{
    const bool groupMayOnlyRead =
        (status.st_mode & (S_IWGRP | S_IXGRP)) == 0 &&
        ((status.st_mode & S_IRGRP) == 0 || status.st_gid == kJavaRuntimeGroup ||
         status.st_gid == ::getegid());
    return hasTrustedOwner(status) && groupMayOnlyRead && (status.st_mode & S_IRWXO) == 0;
}

/// Whether the file system of the open file keeps no change of mode. A FAT card shows every file
/// with the same owner and mode: there a lock file of a trusted owner is as closed as it can be.
bool keepsNoModes(int fd, const struct stat& status)
{
    if (::fchmod(fd, kLockFileMode) != 0)
        return errno == EPERM || errno == EROFS;
    struct stat now {};
    return ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == (status.st_mode & 07777);
}

/// Makes a new lock file, whatever the file-creation mask, and gives it to the runtime's group,
/// where the file system keeps owners and modes.
UniqueFd createLockFile(int dir, const char* name)
{
    UniqueFd file = openIn(dir, name, O_RDONLY | O_CREAT | O_EXCL, kLockFileMode);
    if (file) {
        std::ignore = ::fchown(file.get(), static_cast<uid_t>(-1), kJavaRuntimeGroup);
        std::ignore = ::fchmod(file.get(), kLockFileMode);
    }
    return file;
}

bool isSameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

/// The status of what `name` in `dir` is now, without following a link.
std::optional<struct stat> statusOf(int dir, const char* name)
{
    struct stat status {};
    if (::fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

/// Opens the lock file that is there if it is ours, or else removes whatever has its name and makes
/// a new one that only we may open.
UniqueFd openOwnLockFile(int dir, const char* name)
{
    if (UniqueFd file = openIn(dir, name, O_RDONLY); file) {
        struct stat status {};
        if (::fstat(file.get(), &status) != 0)
            return {};
        if (isOurs(status) || (hasTrustedOwner(status) && keepsNoModes(file.get(), status)))
            return file;
        // Remove it only while it is still the one found, not one that another of us just made.
        // A directory goes with all that someone put into it.
        const std::optional<struct stat> now = statusOf(dir, name);
        if (now && isSameFile(*now, status) && !removeIn(dir, name))
            return {};
    } else if (errno != ENOENT) {
        // A link or a socket in its place goes; root's own lock file, closed to us, stays.
        const std::optional<struct stat> found = statusOf(dir, name);
        if (found && isOurs(*found))
            return {};
        if (!removeIn(dir, name))
            return {};
    }
    return createLockFile(dir, name);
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

bool takeAtOnce(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

/// Takes the lock on the lock file `name` in `dir` as `take` does. The name is checked again once
/// the lock is held: a file that was replaced meanwhile would be a lock that nobody else sees.
UniqueFd lockFileIn(int dir, const char* name, bool (*take)(int fd))
{
    for (int attempt = 0; attempt < kLockFileAttempts; ++attempt) {
        UniqueFd file = openOwnLockFile(dir, name);
        if (!file) {
            if (errno == EEXIST)
                continue; // another of us made it first
            return {};
        }
        if (!take(file.get()))
            return {};
        struct stat held {};
        const std::optional<struct stat> named = statusOf(dir, name);
        if (::fstat(file.get(), &held) == 0 && named && isSameFile(held, *named) &&
            hasTrustedOwner(held))
            return file;
    }
    return {};
}

/// Takes the lock on the lock file of `path`.
UniqueFd lockFileOf(const QString& path)
{
    const std::optional<Parent> parent = openParent(path);
    if (!parent)
        return {};
    const QByteArray name = '.' + parent->name + ".lock";
    return lockFileIn(parent->dir.get(), name.constData(), waitForLock);
}

QByteArray keyOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toUtf8();
}

/// Whether this process holds the lock on the file, and has not let go of it for a pause.
bool isHeldHere(const QByteArray& key)
{
    const std::scoped_lock guard(heldLocksGuard());
    const auto held = heldLocks().find(key);
    return held != heldLocks().end() && held->second.file;
}

} // namespace

FileLock::FileLock(const QString& path)
{
    const QByteArray key = keyOf(path);
    std::unique_lock guard(heldLocksGuard());
    // A thread of ours that is taking the same lock is waited for, then shared with, or followed
    // when it could not have it.
    auto held = heldLocks().find(key);
    for (; held != heldLocks().end() && held->second.isBeingTaken; held = heldLocks().find(key))
        lockTaken().wait(guard);
    if (held != heldLocks().end()) {
        ++held->second.holders;
        m_key = key;
        return;
    }
    held = heldLocks().emplace(key, HeldLock{UniqueFd(), 1, true}).first;
    guard.unlock();
    UniqueFd file = lockFileOf(path);
    guard.lock();
    if (file) {
        held->second.file = std::move(file);
        held->second.isBeingTaken = false;
        m_key = key;
    } else {
        heldLocks().erase(held);
    }
    lockTaken().notify_all();
}

bool FileLock::isHeld() const
{
    return !m_key.isEmpty() && isHeldHere(m_key);
}

bool FileLock::regain()
{
    if (m_key.isEmpty() || isHeld())
        return isHeld();
    UniqueFd file = lockFileOf(QString::fromUtf8(m_key));
    const std::scoped_lock guard(heldLocksGuard());
    const auto held = heldLocks().find(m_key);
    if (held != heldLocks().end() && !held->second.file)
        held->second.file = std::move(file);
    return held != heldLocks().end() && held->second.file;
}

UniqueFd tryLockFile(const QString& path)
{
    const std::optional<Parent> parent = openParent(path);
    if (!parent)
        return {};
    return lockFileIn(parent->dir.get(), parent->name.constData(), takeAtOnce);
}

bool isLockedElsewhere(const QString& path)
{
    if (isHeldHere(keyOf(path)))
        return false;
    const std::optional<Parent> parent = openParent(path);
    if (!parent)
        return false;
    const QByteArray name = '.' + parent->name + ".lock";
    const UniqueFd file = openIn(parent->dir.get(), name.constData(), O_RDONLY);
    struct stat status {};
    return file && ::fstat(file.get(), &status) == 0 && isOurs(status) &&
           ::flock(file.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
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

FileLockPause::FileLockPause(const QString& path) : m_path(path)
{
    const QByteArray key = keyOf(path);
    const std::scoped_lock guard(heldLocksGuard());
    if (const auto held = heldLocks().find(key); held != heldLocks().end() && held->second.file) {
        // Closing the file lets go: a lock file replaced meanwhile is taken anew on resume().
        held->second.file = UniqueFd();
        m_key = key;
    }
}

FileLockPause::~FileLockPause()
{
    std::ignore = resume();
}

bool FileLockPause::resume()
{
    if (m_key.isEmpty())
        return true;
    UniqueFd file = lockFileOf(m_path);
    const std::scoped_lock guard(heldLocksGuard());
    const auto held = heldLocks().find(std::exchange(m_key, QByteArray()));
    const bool isHeld = static_cast<bool>(file);
    if (held != heldLocks().end())
        held->second.file = std::move(file);
    return isHeld;
}

} // namespace uqx
