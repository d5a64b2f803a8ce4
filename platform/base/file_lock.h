#pragma once

#include "platform/base/export.h"
#include "platform/base/unique_fd.h"

#include <QByteArray>
#include <QString>

/// One writer at a time for a file that several programs read, change and rename into place.
namespace uqx {

/// The longest that a lock is waited for. Another program may hold one that it can reach, for
/// instance in a directory that everyone may write, and must not stall us for ever.
inline constexpr int kLockWaitMilliseconds = 10'000;

/// Holds an advisory lock on the hidden file ".NAME.lock" beside the file NAME, from construction
/// to destruction, waiting for another holder at most kLockWaitMilliseconds. The lock file is never
/// opened through a link. A second lock on the same file in this process shares the first.
///
/// A program that holds a lock takes further ones only further down this order, so that no two
/// programs ever wait for each other:
///
/// 1. the busy lock of installs (AM_Mutex);
/// 2. the lock of the Java transactions, or that of the native installs and uninstalls: a program
///    never holds both;
/// 3. the lock of the Java suites' stored levels and settings: every Java transaction takes it
///    after its own, and a store of one suite's levels or settings takes it alone, and only looks
///    whether another program holds the lock by which an update tells that its records may still
///    be undone, which the update takes after this one;
/// 4. one single file: a device's suite index, or a file of groups and keys (UConfig) such as an
///    application database, the MIME registry or the main-menu tree. These are leaves: whoever
///    holds the lock of one takes no other lock, and one that only reads such a file takes none.
class UQX_EXPORT FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// False when the lock could not be had, or is let go for a pause that could not get it back;
    /// the caller must then leave the file alone.
    [[nodiscard]] bool isHeld() const;
    /// Waits once more, as the constructor does, for a lock that a pause could not get back. True
    /// when it is held; whatever was read under it must be read again.
    bool regain();

private:
    QByteArray m_key; ///< empty when it was never had
};

/// Takes the lock on the lock file at `path` itself, without waiting, and holds it until the
/// descriptor is closed. The file is made, and replaced when it is not ours, as the lock files of
/// FileLock are. Unlike FileLock, a second attempt of this process fails as another program's does.
[[nodiscard]] UQX_EXPORT UniqueFd tryLockFile(const QString& path);

/// Whether another program holds the lock on the file, one that we would trust as our own.
[[nodiscard]] UQX_EXPORT bool isLockedElsewhere(const QString& path);

/// Lets go of the lock that this process holds on the file, for all its holders, until resume():
/// meanwhile another program may take it, for instance while a person is asked something. Does
/// nothing when the lock is not held, or is let go already for another pause.
class UQX_EXPORT FileLockPause {
public:
    explicit FileLockPause(const QString& path);
    /// Resumes, if that has not been done.
    ~FileLockPause();
    FileLockPause(const FileLockPause&) = delete;
    FileLockPause& operator=(const FileLockPause&) = delete;

    /// Waits for the lock again as FileLock does. False when it could not be had: the holders
    /// must then change nothing more.
    [[nodiscard]] bool resume();

private:
    QString m_path;
    QByteArray m_key; ///< empty when nothing is paused
};

} // namespace uqx
